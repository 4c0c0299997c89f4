// Start, memory and command round trip of the real shell, each next to its
// floor, in the same session:
//   - plain floor (bench_plain_window): GTK, one maximised WebKitGTK window on
//     the same page, a script-message echo, and a handler that opens further
//     windows;
//   - same-work floor (bench_plain_window with the framework's page scripts):
//     the same message shape through the same relay between script worlds,
//     answered at once by a native side that does nothing.
//
//   tools/test-world --display -- <build>/bench/shell/bench_shell [runs per program]
//
// Each run spawns one program on a page served over TLS from 127.0.0.1. The
// page calls native once (the shell: a cheap command through the page API;
// the plain floor: the echo) and reports to the server: spawn to that report
// is the start. The shell starts twice: without a stored sign-in, and signed
// in (a record in the keyring, refresh and ticket against the stand-in, the
// hand-off page, then the panel). After the page has settled the driver sums
// the memory of the program's process tree, lets the page time a loop of the
// same call, then has it open three further panel windows and measures again.
// The programs alternate, the first round is a warm-up, and every figure is
// the median of the other rounds with the lowest and highest.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/figure_line.hpp"
#include "process_tree.hpp"
#include "signin/record.hpp"
#include "signin/vault.hpp"
#include "standin/server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWarmCalls = 500;
constexpr int kTimedCalls = 5000;
constexpr int kInFlight = 16;
constexpr auto kSettle = 3s;
constexpr int kExtraWindows = 3;

// The panel page of every program. It finds the shell's page API, or else
// the plain floor's echo handler.
std::string bench_page() {
  return R"(<!doctype html>
<meta charset="utf-8"><title>bench</title>
<script>
(async () => {
  const api = window.__DESKWEB__;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const call = api ? () => api.core.invoke('selvo_app_ready', {})
                   : () => handlers.echo.postMessage(null);
  const report = body => fetch('/demo/report', {method: 'POST', body: JSON.stringify(body)});
  try {
    await call();
    await report({ready: true});
    await fetch('/bench/go');
    for (let i = 0; i < )" + std::to_string(kWarmCalls) + R"(; i++) await call();
    const calls = )" + std::to_string(kTimedCalls) + R"(, start = performance.now();
    for (let i = 0; i < calls; i++) await call();
    await report({calls, ms: performance.now() - start});
    // The same number of calls, several always in flight, as a busy page has them.
    let sent = 0;
    const keepBusy = async (count) => { while (sent < count) { sent++; await call(); } };
    const inFlight = async (count) => {
      sent = 0;
      await Promise.all(Array.from({length: )" + std::to_string(kInFlight) + R"(}, () => keepBusy(count)));
    };
    await inFlight()" + std::to_string(kWarmCalls) + R"();
    const flightStart = performance.now();
    await inFlight(calls);
    await report({calls, inFlightMs: performance.now() - flightStart});
    const extra = location.origin + '/bench/extra';
    if (api) {
      for (let i = 1; i <= )" + std::to_string(kExtraWindows) + R"(; i++)
        await api.core.invoke('selvo_open_window', {url: extra + '?n=' + i, label: 'extra' + i});
    } else {
      await handlers.open.postMessage({count: )" + std::to_string(kExtraWindows) + R"(, url: extra});
    }
  } catch (e) {
    await report({error: String(e)});
  }
})();
</script>
)";
}

// A further panel window's page: it says when it is there.
std::string extra_page() {
  return R"(<!doctype html>
<meta charset="utf-8"><title>bench extra</title>
<script>
addEventListener('load', () => fetch('/demo/report', {method: 'POST', body: JSON.stringify({extra: true})}));
</script>
<p>extra</p>
)";
}

// What the page posted to /demo/report, in order, with the time it arrived.
class Reports {
 public:
  void push(nlohmann::json body) {
    std::lock_guard lock(mutex_);
    reports_.push_back({Clock::now(), std::move(body)});
    arrived_.notify_all();
  }
  std::optional<std::pair<Clock::time_point, nlohmann::json>> next(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [&] { return !reports_.empty(); })) return std::nullopt;
    auto report = std::move(reports_.front());
    reports_.pop_front();
    return report;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    reports_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::pair<Clock::time_point, nlohmann::json>> reports_;
};

// Holds the page's GET /bench/go until the driver has measured the idle page.
class Gate {
 public:
  void set(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }
  bool wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// What a run measures.
enum Phase : unsigned { Start = 1, Memory = 2, Loop = 4, Extras = 8 };

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> extra_env;
  unsigned phases = Start | Memory | Loop | Extras;
  bool signed_in = false;  // a sign-in record in the keyring before the start
};

struct RunFigures {
  double start_ms = 0;
  double rss_mib = 0, pss_mib = 0;
  double extra_rss_mib = 0, extra_pss_mib = 0;  // with the further windows open
  double round_trip_us = 0;
  double in_flight_us = 0;  // time per call with kInFlight calls always in flight
};

pid_t spawn(const Program& program, const fs::path& log) {
  std::vector<std::string> argv = program.argv, env = program.extra_env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  std::vector<char*> args, envp;
  for (auto& text : argv) args.push_back(text.data());
  args.push_back(nullptr);
  for (auto& text : env) envp.push_back(text.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends the program and waits for its whole tree to be gone, so the next run
// starts on a quiet machine. Only processes of this run's tree are signalled.
void stop(pid_t pid, const std::vector<pid_t>& tree) {
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + 5s;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  for (pid_t member : tree) {
    if (member == pid) continue;
    const auto member_deadline = Clock::now() + 5s;
    while (benchproc::is_alive(member) && Clock::now() < member_deadline) std::this_thread::sleep_for(10ms);
    if (benchproc::is_alive(member)) ::kill(member, SIGKILL);
  }
}

double mib(std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; }

// A sign-in record in the keyring, or none. Answers an error text.
std::optional<std::string> set_stored_signin(bool signed_in) {
  const auto ids = signin::default_vault_ids();
  if (!signed_in) {
    (void)signin::vault_delete(ids);
    return std::nullopt;
  }
  const auto record = signin::new_shared_record("bench-user", "refresh-token-for-the-bench");
  if (!record) return "the sign-in record is not valid";
  if (auto written = signin::vault_write(ids, signin::serialize_shared_record(*record)); !written)
    return "the keyring refused the sign-in record: " + written.error().text;
  return std::nullopt;
}

std::optional<RunFigures> run_once(const Program& program, standin::Server& server, Reports& reports, Gate& gate,
                                   const fs::path& log) {
  if (auto refused = set_stored_signin(program.signed_in)) {
    std::fprintf(stderr, "bench_shell: %s\n", refused->c_str());
    return std::nullopt;
  }
  const size_t handoffs = server.received("/api/sso/session").size();
  reports.clear();
  gate.set(false);
  const auto spawned_at = Clock::now();
  const pid_t pid = spawn(program, log);
  if (pid < 0) {
    std::fprintf(stderr, "bench_shell: cannot start %s\n", program.argv[0].c_str());
    return std::nullopt;
  }
  RunFigures figures;
  std::vector<pid_t> tree{pid};
  const auto fail = [&](const std::string& why) -> std::optional<RunFigures> {
    std::fprintf(stderr, "bench_shell: %s: %s (its output: %s)\n", program.name.c_str(), why.c_str(),
                 log.c_str());
    stop(pid, tree);
    return std::nullopt;
  };

  auto ready = reports.next(60s);
  if (!ready) return fail("the page never reported");
  if (!ready->second.contains("ready")) return fail(ready->second.dump());
  figures.start_ms = std::chrono::duration<double, std::milli>(ready->first - spawned_at).count();
  if (program.signed_in != (server.received("/api/sso/session").size() > handoffs))
    return fail(program.signed_in ? "the start did not sign in" : "the start signed in");

  if (program.phases & Memory) {
    std::this_thread::sleep_for(kSettle);
    tree = benchproc::tree_of(pid);
    const auto memory = benchproc::memory_of(tree);
    figures.rss_mib = mib(memory.rss_kib);
    figures.pss_mib = mib(memory.pss_kib);
  }
  gate.set(true);
  if (program.phases & Loop) {
    auto loop = reports.next(120s);
    if (!loop) return fail("the call loop never reported");
    if (!loop->second.contains("ms")) return fail(loop->second.dump());
    figures.round_trip_us = loop->second["ms"].get<double>() * 1000.0 / loop->second["calls"].get<double>();
    auto flight = reports.next(120s);
    if (!flight) return fail("the loop with calls in flight never reported");
    if (!flight->second.contains("inFlightMs")) return fail(flight->second.dump());
    figures.in_flight_us =
        flight->second["inFlightMs"].get<double>() * 1000.0 / flight->second["calls"].get<double>();
  }
  if (program.phases & Extras) {
    for (int i = 0; i < kExtraWindows; ++i) {
      auto extra = reports.next(60s);
      if (!extra) return fail("a further window never reported");
      if (!extra->second.contains("extra")) return fail(extra->second.dump());
    }
    std::this_thread::sleep_for(kSettle);
    tree = benchproc::tree_of(pid);
    const auto memory = benchproc::memory_of(tree);
    figures.extra_rss_mib = mib(memory.rss_kib);
    figures.extra_pss_mib = mib(memory.pss_kib);
  }
  tree = benchproc::tree_of(pid);
  stop(pid, tree);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path work = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "bench-shell";
  fs::create_directories(work);

  Reports reports;
  Gate gate;
  standin::Server server({.cert_dir = work / "cert"});
  server.set_observer([&](const standin::Received& request) {
    if (request.method == "POST" && request.path == "/demo/report")
      reports.push(nlohmann::json::parse(request.body, nullptr, false));
  });
  server.set_page_handler([&](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/app/tarnis") {
      response.set_header("Cache-Control", "no-store");
      response.set_content(bench_page(), "text/html; charset=utf-8");
      return true;
    }
    if (request.path == "/bench/extra") {
      response.set_header("Cache-Control", "no-store");
      response.set_content(extra_page(), "text/html; charset=utf-8");
      return true;
    }
    if (request.path == "/bench/go") {
      response.status = gate.wait(60s) ? 204 : 503;
      return true;
    }
    return false;
  });

  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string page = "https://" + host + "/app/tarnis?standalone=1&sv=1.0.0.2";
  const std::vector<std::string> shell_env{"SELVO_BENCH_HOST=" + host,
                                           "SELVO_BENCH_CERT=" + server.ca_file().string()};
  const std::vector<Program> programs{
      {"shell", {SELVO_BENCH_SHELL_APP}, shell_env},
      {"shell signed in", {SELVO_BENCH_SHELL_APP}, shell_env, Start, true},
      {"plain floor", {SELVO_BENCH_PLAIN_WINDOW, page, server.ca_file().string()}, {}},
      {"same-work floor",
       {SELVO_BENCH_PLAIN_WINDOW, page, server.ca_file().string(), SELVO_BENCH_RELAY_JS, SELVO_BENCH_PAGE_API_JS,
        SELVO_BENCH_CHANNEL_WORLD, SELVO_BENCH_CHANNEL_HANDLER},
       {},
       Loop},
  };

  std::map<std::string, std::vector<RunFigures>> results;
  for (int round = 0; round <= runs; ++round) {
    for (const Program& program : programs) {
      const fs::path log = work / (program.name.substr(0, program.name.find(' ')) + ".log");
      auto figures = run_once(program, server, reports, gate, log);
      if (!figures) {
        gate.set(true);  // frees a page request still held, so the server can stop
        return 1;
      }
      std::fprintf(stderr,
                   "%s run %d%s: start %.1f ms, RSS %.1f MiB, PSS %.1f MiB, round trip %.1f us, "
                   "%d in flight %.1f us a call, with %d more windows RSS %.1f MiB, PSS %.1f MiB\n",
                   program.name.c_str(), round, round == 0 ? " (warm-up)" : "", figures->start_ms, figures->rss_mib,
                   figures->pss_mib, figures->round_trip_us, kInFlight, figures->in_flight_us, kExtraWindows,
                   figures->extra_rss_mib,
                   figures->extra_pss_mib);
      if (round > 0) results[program.name].push_back(*figures);
    }
  }
  (void)set_stored_signin(false);

  const auto values = [&](const std::string& name, double RunFigures::*field) {
    std::vector<double> all;
    for (const auto& run : results[name]) all.push_back(run.*field);
    return all;
  };
  const auto line = [&](const char* what, const char* shell, const char* floor, double RunFigures::*field,
                        const char* unit) {
    bench::print_figure_line(what, values(shell, field), values(floor, field), unit);
  };
  line("start to first page reply, no sign-in", "shell", "plain floor", &RunFigures::start_ms, "ms");
  line("start to first page reply, signed in", "shell signed in", "plain floor", &RunFigures::start_ms, "ms");
  line("idle memory RSS, process tree", "shell", "plain floor", &RunFigures::rss_mib, "MiB");
  line("idle memory PSS, process tree", "shell", "plain floor", &RunFigures::pss_mib, "MiB");
  line("memory RSS, 3 more panel windows", "shell", "plain floor", &RunFigures::extra_rss_mib, "MiB");
  line("memory PSS, 3 more panel windows", "shell", "plain floor", &RunFigures::extra_pss_mib, "MiB");
  line("command round trip vs raw echo", "shell", "plain floor", &RunFigures::round_trip_us, "us");
  line("command round trip vs same-work floor", "shell", "same-work floor", &RunFigures::round_trip_us, "us");
  line("16 calls in flight vs raw echo", "shell", "plain floor", &RunFigures::in_flight_us, "us");
  line("16 calls in flight vs same-work floor", "shell", "same-work floor", &RunFigures::in_flight_us, "us");
  return 0;
}
