#include <functional>
#include <future>
#include <string>

#include "context.hpp"
#include "fw/url.hpp"
#include "jobs.hpp"
#include "selvo/panel_page.hpp"
#include "selvo/signin_app.hpp"
#include "signin/dir.hpp"
#include "signin/vault.hpp"

namespace selvo::signin_app {

namespace {

void answer(const fw::CommandCall& call, const JobResult& result) {
  if (result) call.resolve(*result);
  else call.reject(result.error());
}

using Finish = std::function<void(JobResult)>;

// Hands the job to the blocking pool; `finish` runs there with its result,
// so no worker of the async runtime waits on the network, the lock or the
// store. A job that threw, or was dropped because the pool stopped, is
// "worker".
void run_job(fw::Runtime& runtime, std::function<JobResult()> job, Finish finish) {
  runtime.spawn_blocking_then(std::move(job), [finish = std::move(finish)](std::future<JobResult> outcome) {
    JobResult result = std::unexpected(std::string("worker"));
    try {
      result = outcome.get();
    } catch (...) {
    }
    finish(std::move(result));
  });
}

// Calls the body as a task on the async runtime, so the thread that
// delivered the call never waits for a job.
void run_as_task(fw::CommandCall call, std::function<void(const fw::CommandCall&)> body) {
  auto& runtime = call.app().runtime();
  runtime.spawn([call = std::move(call), body = std::move(body)] { body(call); });
}

void run_forget_job(const Settings& settings, fw::Runtime& runtime, Finish finish) {
  if (!signin::shared_signin_enabled()) return finish(false);
  auto dir = signin::signin_dir();
  run_job(
      runtime, [settings, dir = std::move(dir)] { return forget_shared_record(make_context(settings, dir)); },
      std::move(finish));
}

using RecordJob = JobResult (*)(const signin::SharedSignin&, std::string_view);

// Mint and share: window, argument, page check, then the job.
void record_command(const Settings& settings, fw::CommandCall call, const char* key, RecordJob job) {
  run_as_task(std::move(call), [settings, key, job](const fw::CommandCall& call) {
    if (auto window = call.window(); !window) return call.reject(window.error());
    auto input = call.required_string(key);
    if (!input) return call.reject(input.error());
    if (!is_panel_page(settings, call)) return call.reject("no");
    if (!signin::shared_signin_enabled()) return call.resolve(false);
    auto dir = signin::signin_dir();
    run_job(
        call.app().runtime(),
        [settings, dir = std::move(dir), input = std::move(*input), job] {
          return job(make_context(settings, dir), input);
        },
        [call](JobResult result) { answer(call, result); });
  });
}

}  // namespace

void signin_state_command(const Settings& settings, fw::CommandCall call) {
  if (auto window = call.window(); !window) return call.reject(window.error());
  if (!is_panel_page(settings, call)) return call.reject("no");
  bool signed_in = false;
  if (signin::shared_signin_enabled()) {
    const signin::SharedSignin context = make_context(settings);
    const auto loaded = signin::load_record(context.vault_ids);
    signed_in = loaded && loaded->has_value();
  }
  call.resolve(fw::Json{{"signed_in", signed_in}});
}

void signin_mint_command(const Settings& settings, fw::CommandCall call) {
  record_command(settings, std::move(call), "access", mint_shared_record);
}

void signin_share_command(const Settings& settings, fw::CommandCall call) {
  record_command(settings, std::move(call), "ticket", adopt_shared_record);
}

void signin_forget_command(const Settings& settings, fw::CommandCall call) {
  run_as_task(std::move(call), [settings](const fw::CommandCall& call) {
    run_forget_job(settings, call.app().runtime(), [call](JobResult result) { answer(call, result); });
  });
}

void signin_forget_here_command(const Settings& settings, fw::CommandCall call) {
  run_as_task(std::move(call), [settings](const fw::CommandCall& call) {
    auto window = call.window();
    if (!window) return call.reject(window.error());
    if (!is_panel_page(settings, call)) return call.reject("no");
    run_forget_job(settings, call.app().runtime(), [settings, call, window = *window](JobResult removed) {
      if (!removed) return call.reject(removed.error());
      // This shell's own watcher must not act on the marker it just wrote.
      last_seen_signout.exchange(signin::read_signed_out_at(signin::signin_dir()));
      log_line("forget: this app clears its cookies now");
      (void)window.clear_all_browsing_data();
      if (const auto panel = fw::url::parse(settings.default_panel_url())) (void)window.navigate(panel->href());
      call.resolve(*removed);
    });
  });
}

}  // namespace selvo::signin_app
