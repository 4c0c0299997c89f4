// Cold start, idle memory and command round trip of the real shell, each next
// to its floor: a minimal WebKitGTK window (bench_plain_window) on the same
// page, run the same way in the same session.
//
//   tools/test-world --display -- <build>/bench/shell/bench_shell [runs per program]
//
// Each run spawns one program on a page served over TLS from 127.0.0.1. The
// page calls native once (the shell: a cheap command through the page API;
// the floor: a script-message echo) and reports to the server: spawn to that
// report is the cold start. After the page has settled the driver sums the
// memory of the program's process tree, then lets the page time a loop of
// the same call. The programs alternate, the first run of each is a warm-up,
// and every figure is the median of the other runs.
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
#include "standin/server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWarmCalls = 500;
constexpr int kTimedCalls = 5000;
constexpr auto kSettle = 3s;

// The panel page of both programs. It finds the shell's page API, or else
// the floor's echo handler.
std::string bench_page() {
  return R"(<!doctype html>
<meta charset="utf-8"><title>bench</title>
<script>
(async () => {
  const api = window.__DESKWEB__;
  const call = api ? () => api.core.invoke('selvo_app_ready', {})
                   : () => window.webkit.messageHandlers.echo.postMessage(null);
  const report = body => fetch('/demo/report', {method: 'POST', body: JSON.stringify(body)});
  try {
    await call();
    await report({ready: true});
    await fetch('/bench/go');
    for (let i = 0; i < )" + std::to_string(kWarmCalls) + R"(; i++) await call();
    const calls = )" + std::to_string(kTimedCalls) + R"(, start = performance.now();
    for (let i = 0; i < calls; i++) await call();
    await report({calls, ms: performance.now() - start});
  } catch (e) {
    await report({error: String(e)});
  }
})();
</script>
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

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> extra_env;
};

struct RunFigures {
  double start_ms = 0;
  double memory_mib = 0;
  double round_trip_us = 0;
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

std::optional<RunFigures> run_once(const Program& program, Reports& reports, Gate& gate, const fs::path& log) {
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

  std::this_thread::sleep_for(kSettle);
  tree = benchproc::tree_of(pid);
  figures.memory_mib = static_cast<double>(benchproc::rss_kib(tree)) / 1024.0;

  gate.set(true);
  auto loop = reports.next(120s);
  if (!loop) return fail("the call loop never reported");
  if (!loop->second.contains("ms")) return fail(loop->second.dump());
  figures.round_trip_us = loop->second["ms"].get<double>() * 1000.0 / loop->second["calls"].get<double>();
  stop(pid, tree);
  return figures;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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
    if (request.path == "/bench/go") {
      response.status = gate.wait(60s) ? 204 : 503;
      return true;
    }
    return false;
  });

  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string page = "https://" + host + "/app/tarnis?standalone=1&sv=1.0.0.2";
  const std::vector<Program> programs{
      {"shell", {SELVO_BENCH_SHELL_APP}, {"SELVO_BENCH_HOST=" + host, "SELVO_BENCH_CERT=" + server.ca_file().string()}},
      {"floor", {SELVO_BENCH_PLAIN_WINDOW, page, server.ca_file().string()}, {}},
  };

  std::map<std::string, std::vector<RunFigures>> results;
  for (int round = 0; round <= runs; ++round) {
    for (const Program& program : programs) {
      auto figures = run_once(program, reports, gate, work / (program.name + ".log"));
      if (!figures) {
        gate.set(true);  // frees a page request still held, so the server can stop
        return 1;
      }
      std::fprintf(stderr, "%s run %d%s: start %.1f ms, memory %.1f MiB, round trip %.1f us\n",
                   program.name.c_str(), round, round == 0 ? " (warm-up)" : "", figures->start_ms,
                   figures->memory_mib, figures->round_trip_us);
      if (round > 0) results[program.name].push_back(*figures);
    }
  }

  const auto figure = [&](const std::string& name, double RunFigures::*field) {
    std::vector<double> values;
    for (const auto& run : results[name]) values.push_back(run.*field);
    return median(values);
  };
  const double start[2] = {figure("shell", &RunFigures::start_ms), figure("floor", &RunFigures::start_ms)};
  const double memory[2] = {figure("shell", &RunFigures::memory_mib), figure("floor", &RunFigures::memory_mib)};
  const double trip[2] = {figure("shell", &RunFigures::round_trip_us), figure("floor", &RunFigures::round_trip_us)};
  const auto trip_text = [](double us) {
    return bench::with_unit(us, "us, ") + bench::with_unit(us > 0 ? 1e6 / us : 0, "calls/s", 0);
  };

  bench::print_figure_line("cold start to first page reply", bench::with_unit(start[0], "ms"),
                           bench::with_unit(start[1], "ms"), start[0], start[1]);
  bench::print_figure_line("idle memory (RSS, whole process tree)", bench::with_unit(memory[0], "MiB"),
                           bench::with_unit(memory[1], "MiB"), memory[0], memory[1]);
  bench::print_figure_line("command round trip", trip_text(trip[0]), trip_text(trip[1]), trip[0], trip[1]);
  return 0;
}
