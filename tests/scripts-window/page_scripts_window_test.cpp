// The shell's page script (speech bridge and launcher scope guard) in real
// windows: pages over TLS from a local server, the shell's real access check,
// and a command handler that answers tts_available per window and records the
// speech calls. All windows share one application run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fw/app.hpp"
#include "selvo/access_table.hpp"
#include "selvo/boot.hpp"
#include "selvo/bridge_script.hpp"
#include "selvo/settings.hpp"
#include "support/tls_server.hpp"

namespace {

using fw::Json;
using namespace std::chrono_literals;
using support::TlsServer;

// Window labels. The access check grants "selvo-gorran-*"; "selvo-game" is
// what panel windows get by default, and it is granted nothing.
constexpr auto kSpeechOn = "selvo-gorran-speech-on";
constexpr auto kSpeechOff = "selvo-gorran-speech-off";
constexpr auto kGame = "selvo-game";
constexpr auto kLanding = "selvo-gorran-landing";
constexpr auto kLoop = "selvo-gorran-loop";
constexpr auto kFrame = "selvo-gorran-frame";

// The page-side reporter; "report" is the test's own command.
constexpr auto kReport = R"js(const report = (v) => window.__DESKWEB__.core.invoke('report', v);)js";

// Ping before the probe answers, then the speak table and a stop. Window
// messages are handled in the order they were posted, and command answers
// settle in call order. The bridge posts its pong a few promise steps after
// the probe's answer, so "t.after-ping" waits for a second report: by then
// any pong has arrived, and by "t.end" every speech call has been sent.
constexpr auto kSpeechPage = R"html(<!doctype html><meta charset="utf-8"><script>
REPORT
const own = location.origin;
let pongs = 0;
const speaks = [
  {type: 'selvo.tts.speak', text: '  سلام دنیا \n'},
  {type: 'selvo.tts.speak', text: '  ' + 'x'.repeat(498), lang: '', rate: 2},
  {type: 'selvo.tts.speak', text: 'a'.repeat(399) + '\u{1F600}b', lang: 'en-US', rate: 2.5},
  {type: 'selvo.tts.speak', text: 'ok', lang: 7, rate: '1.5'},
  {type: 'selvo.tts.speak', text: ' \t\n '},
  {type: 'selvo.tts.speak', text: 42},
];
addEventListener('message', (e) => {
  const d = e.data;
  if (!d || e.source !== window) return;
  if (d.type === 'selvo.tts.pong') {
    pongs++;
  } else if (d.type === 'selvo.tts.ping') {
    report({step: 'pinged'}).then(() => report({step: 'settled'})).then(() => postMessage({type: 't.after-ping'}, own));
  } else if (d.type === 't.after-ping') {
    for (const m of speaks) postMessage(m, own);
    postMessage({type: 'selvo.tts.stop'}, own);
    postMessage({type: 't.end', pongs}, own);
  } else if (d.type === 't.end') {
    report({done: true, pongs: d.pongs, api_at_start: window.__apiAtStart, desktop: window.__SELVO_DESKTOP__ === true});
  }
});
postMessage({type: 'selvo.tts.stop'}, own);
postMessage({type: 'selvo.tts.ping'}, own);
</script>)html";

constexpr auto kStartPage = R"html(<!doctype html><script>
REPORT
report({done: true, href: location.href, history: history.length});
</script>)html";

// The guard writes its bounce record before it navigates, and it runs before
// this script, so the record shows what the guard did in this very document.
constexpr auto kLoopLauncherPage = R"html(<!doctype html><script>
REPORT
report({done: HIT >= 4, hit: HIT, record: sessionStorage.getItem('selvo.scope.bounce')});
</script>)html";

// Top frame of the frame scenario: relays the child's command calls (a child
// frame has no way to native of its own) and reports what the child saw.
constexpr auto kFramePage = R"html(<!doctype html><script>
REPORT
addEventListener('message', (e) => {
  const d = e.data;
  if (!d || e.origin !== location.origin) return;
  if (d.relay) {
    const back = (answer) => e.source.postMessage(Object.assign({relayed: d.relay.id}, answer), e.origin);
    window.__DESKWEB__.core.invoke(d.relay.cmd, d.relay.args)
        .then((value) => back({ok: true, value}), (error) => back({ok: false, error: String(error)}));
  } else if (d.child) {
    report({done: true, child: d.child, frame_href: document.querySelector('iframe').contentWindow.location.href,
            top_record: sessionStorage.getItem('selvo.scope.bounce'),
            top_installed: window.__SELVO_DESKTOP_BRIDGE_INSTALLED__ === true});
  }
});
</script><iframe src="/?case=child"></iframe>)html";

// A launcher page in a child frame that runs the shell's script itself (the
// windows inject it into top frames only). The framework's interface appears
// only after the bridge has installed.
constexpr auto kChildPage = R"html(<!doctype html><script>
const before = {installed: window.__SELVO_DESKTOP_BRIDGE_INSTALLED__ === true, api: typeof window.__DESKWEB__};
window.__QV_PANEL_URL = START;
</script><script src="/bridge.js"></script><script>
const seen = {
  before,
  scope_target: typeof window.__qvScopeTarget,
  decision: window.__qvScopeTarget(START, location.href, ''),
  record: sessionStorage.getItem('selvo.scope.bounce'),
};
let next = 1;
const waiting = new Map();
addEventListener('message', (e) => {
  const d = e.data;
  if (!d) return;
  if (d.relayed && waiting.has(d.relayed)) {
    const w = waiting.get(d.relayed);
    waiting.delete(d.relayed);
    if (d.ok) w.resolve(d.value); else w.reject(d.error);
  } else if (d.type === 'selvo.tts.pong' && e.source === window) {
    parent.postMessage({child: Object.assign({pong: true}, seen)}, location.origin);
  }
});
window.__DESKWEB__ = {core: {invoke(cmd, args) {
  return new Promise((resolve, reject) => {
    const id = next++;
    waiting.set(id, {resolve, reject});
    parent.postMessage({relay: {id, cmd, args}}, location.origin);
  });
}}};
postMessage({type: 'selvo.tts.ping'}, location.origin);
</script>)html";

std::string put_in(std::string text, const std::string& key, const std::string& value) {
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

std::string with_reporter(const char* page) { return put_in(page, "REPORT", kReport); }

struct Call {
  std::string command;
  Json args;
  bool operator==(const Call&) const = default;
};

void PrintTo(const Call& call, std::ostream* os) { *os << call.command << ' ' << call.args.dump(); }

// What the windows sent, by webview label.
class Collected {
 public:
  void report(const std::string& label, Json value) {
    {
      std::lock_guard lock(mutex_);
      reports_[label].push_back(std::move(value));
    }
    changed_.notify_all();
  }
  void call(const std::string& label, Call call) {
    std::lock_guard lock(mutex_);
    calls_[label].push_back(std::move(call));
  }
  // Waits until each label has sent a report marked done.
  bool wait_for_done(const std::vector<std::string>& labels, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& label : labels)
        if (!find_done(label)) return false;
      return true;
    });
  }
  std::optional<Json> done(const std::string& label) const {
    std::lock_guard lock(mutex_);
    return find_done(label);
  }
  std::vector<Call> calls(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto found = calls_.find(label);
    return found == calls_.end() ? std::vector<Call>{} : found->second;
  }

 private:
  std::optional<Json> find_done(const std::string& label) const {
    auto found = reports_.find(label);
    if (found == reports_.end()) return std::nullopt;
    for (const Json& r : found->second)
      if (r.is_object() && r.value("done", false)) return r;
    return std::nullopt;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::vector<Json>> reports_;
  std::map<std::string, std::vector<Call>> calls_;
};

struct Scenario {
  std::string label;
  std::string url;
  std::string start;  // the window's __QV_PANEL_URL
};

// One application run with every scenario's window; the tests read its record.
struct WindowsRun {
  TlsServer server;
  selvo::Settings settings = selvo::Settings::for_hosts(server.host(), "sibling.invalid", "maker.invalid");
  std::string start = settings.default_panel_url();
  std::string loop_start = server.url("/app/tarnis?loop=1");
  Collected collected;
  std::atomic<int> landing_hits{0}, start_hits{0}, loop_start_hits{0}, loop_root_hits{0};
  std::optional<fw::Result<int>> result;

  std::vector<Scenario> scenarios() const {
    return {
        {kSpeechOn, server.url("/app/tarnis/speech"), start},
        {kSpeechOff, server.url("/app/tarnis/speech"), start},
        {kGame, server.url("/app/tarnis/speech"), start},
        {kLanding, server.url("/?case=landing"), start},
        {kLoop, server.url("/?case=loop"), loop_start},
        {kFrame, server.url("/app/tarnis/frame"), start},
    };
  }

  void serve() {
    auto html = [](httplib::Response& res, const std::string& body) { res.set_content(body, "text/html; charset=utf-8"); };
    auto& http = server.http();
    http.Get("/bridge.js", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(selvo::bridge_script()), "text/javascript");
    });
    http.Get("/app/tarnis/speech", [=](const httplib::Request&, httplib::Response& res) {
      html(res, with_reporter(kSpeechPage));
    });
    http.Get("/app/tarnis/frame", [=](const httplib::Request&, httplib::Response& res) {
      html(res, with_reporter(kFramePage));
    });
    // The loop scenario's start address itself lands on the launcher.
    http.Get("/app/tarnis", [=, this](const httplib::Request& req, httplib::Response& res) {
      if (req.has_param("loop")) {
        ++loop_start_hits;
        res.set_redirect("/?case=loop", 302);
        return;
      }
      ++start_hits;
      html(res, with_reporter(kStartPage));
    });
    http.Get("/", [=, this](const httplib::Request& req, httplib::Response& res) {
      const std::string which = req.get_param_value("case");
      if (which == "loop") {
        html(res, put_in(with_reporter(kLoopLauncherPage), "HIT", std::to_string(++loop_root_hits)));
      } else if (which == "child") {
        html(res, put_in(kChildPage, "START", Json(start).dump()));
      } else {
        if (which == "landing") ++landing_hits;
        html(res, "<!doctype html><p>launcher</p>");
      }
    });
    server.start();
  }

  bool handle(fw::CommandCall call) {
    const std::string& label = call.webview_label();
    const Json args = std::holds_alternative<Json>(call.payload()) ? std::get<Json>(call.payload()) : Json();
    if (call.command() == "report") {
      collected.report(label, args);
      call.resolve(nullptr);
      return true;
    }
    if (call.command() != "tts_available" && call.command() != "tts_speak" && call.command() != "tts_stop")
      return false;
    collected.call(label, {call.command(), args});
    call.resolve(call.command() == "tts_available" ? Json(label != kSpeechOff) : Json(nullptr));
    return true;
  }

  void run() {
    serve();
    fw::Context context;
    context.identifier = "test.scripts-window";
    // The shell's own check decides every command but the test's reporter.
    context.access = [real = selvo::make_access_check(settings)](const fw::AccessRequest& request) {
      return request.command == "report" || real(request);
    };
    std::thread driver;
    result = fw::Builder(context)
                 .invoke_handler([this](fw::CommandCall call) { return handle(std::move(call)); })
                 .setup([&](fw::AppHandle& app) -> fw::Status {
                   if (auto trusted = app.allow_tls_certificate_for_host(server.certificate_pem(), "127.0.0.1");
                       !trusted)
                     return trusted;
                   std::vector<std::string> labels;
                   for (const Scenario& s : scenarios()) {
                     fw::WindowConfig config;
                     config.label = s.label;
                     config.title = s.label;
                     config.url = fw::WebviewUrl::external(s.url);
                     config.inner_size = {400, 300};
                     config.init_scripts = {"window.__apiAtStart = typeof window.__DESKWEB__;",
                                            selvo::panel_window_script(s.start, selvo::bridge_script())};
                     if (auto w = app.build_window(std::move(config)); !w) return fw::fail(w.error());
                     labels.push_back(s.label);
                   }
                   driver = std::thread([this, app, labels] {
                     (void)collected.wait_for_done(labels, 40s);
                     (void)app.exit(0);
                   });
                   return {};
                 })
                 .run_return();
    if (driver.joinable()) driver.join();
  }
};

class PageScriptsInWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = std::make_unique<WindowsRun>();
    run_->run();
  }
  static void TearDownTestSuite() { run_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(run_->result.has_value());
    ASSERT_TRUE(*run_->result) << run_->result->error();
    EXPECT_EQ(**run_->result, 0);
  }

  static Json done(const std::string& label) {
    auto report = run_->collected.done(label);
    EXPECT_TRUE(report) << label << " never finished";
    return report.value_or(Json::object());
  }

  static inline std::unique_ptr<WindowsRun> run_;
};

TEST_F(PageScriptsInWindows, SpeechMessagesReachTheNativeCommandsWhenSpeechExists) {
  const Json end = done(kSpeechOn);
  EXPECT_EQ(end["pongs"], 1);
  EXPECT_EQ(end["desktop"], true);
  // The framework's interface is there before the shell's script runs.
  EXPECT_EQ(end["api_at_start"], "object");

  // One probe; texts cut to 400 UTF-16 units (a split pair loses its first
  // half), then trimmed; blank and non-string texts call nothing; the stop
  // sent before the probe answered is dropped.
  const std::vector<Call> expected = {
      {"tts_available", Json::object()},
      {"tts_speak", {{"text", "سلام دنیا"}, {"lang", "fa-IR"}, {"rate", 1.0}}},
      {"tts_speak", {{"text", std::string(398, 'x')}, {"lang", ""}, {"rate", 2}}},
      {"tts_speak", {{"text", std::string(399, 'a')}, {"lang", "en-US"}, {"rate", 1.0}}},
      {"tts_speak", {{"text", "ok"}, {"lang", "fa-IR"}, {"rate", 1.0}}},
      {"tts_stop", Json::object()},
  };
  EXPECT_EQ(run_->collected.calls(kSpeechOn), expected);
}

TEST_F(PageScriptsInWindows, BridgeStaysSilentWhenSpeechIsMissingOrTheWindowIsNotGranted) {
  // Answered false: asked once, no pong, nothing spoken or stopped.
  EXPECT_EQ(done(kSpeechOff)["pongs"], 0);
  EXPECT_EQ(run_->collected.calls(kSpeechOff), (std::vector<Call>{{"tts_available", Json::object()}}));
  // "selvo-game": the access check refuses tts_available before any handler.
  EXPECT_EQ(done(kGame)["pongs"], 0);
  EXPECT_TRUE(run_->collected.calls(kGame).empty());
}

TEST_F(PageScriptsInWindows, LauncherLandingGoesBackToTheStartAddressWithoutAHistoryEntry) {
  const Json end = done(kLanding);
  EXPECT_EQ(end["href"], run_->start);
  EXPECT_EQ(end["history"], 1);
  EXPECT_EQ(run_->landing_hits.load(), 1);
  EXPECT_EQ(run_->start_hits.load(), 1);
}

TEST_F(PageScriptsInWindows, StartAddressThatLandsOnTheLauncherStopsAfterThreeBounces) {
  const Json end = done(kLoop);
  EXPECT_EQ(end["hit"], 4);
  // The fourth landing neither counted nor navigated.
  ASSERT_TRUE(end["record"].is_string()) << end.dump();
  EXPECT_EQ(Json::parse(end["record"].get<std::string>())["n"], 3);
  EXPECT_EQ(run_->loop_start_hits.load(), 3);
}

TEST_F(PageScriptsInWindows, ChildFrameOnTheLauncherStaysAndTheBridgeFindsALateInterface) {
  const Json end = done(kFrame);
  const Json& child = end["child"];
  // The windows' script reaches top frames only.
  EXPECT_EQ(child["before"], Json({{"installed", false}, {"api", "undefined"}})) << end.dump();
  EXPECT_TRUE(end["top_installed"]);
  // The decision would send the page back; only being a child frame keeps it.
  EXPECT_EQ(child["scope_target"], "function");
  EXPECT_EQ(child["decision"], run_->start);
  EXPECT_TRUE(child["record"].is_null()) << end.dump();
  EXPECT_TRUE(end["top_record"].is_null()) << end.dump();
  EXPECT_EQ(end["frame_href"], run_->server.url("/?case=child"));
  // The bridge looks the interface up when it calls, not when it installs.
  EXPECT_EQ(child["pong"], true);
  EXPECT_EQ(run_->collected.calls(kFrame), (std::vector<Call>{{"tts_available", Json::object()}}));
}

}  // namespace
