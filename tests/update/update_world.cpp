#include "update_world.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "selvo/dispatch_command.hpp"
#include "selvo/settings.hpp"
#include "selvo/update_slot.hpp"

extern char** environ;

namespace updatetest {
namespace {

constexpr const char* kPage = "<!doctype html><meta charset=utf-8><title>update test</title><body>update</body>";

void run_quietly(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  if (spawned == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "update_world: %s failed\n", argv[0].c_str());
    std::abort();
  }
}

// One TLS page server for the whole process.
struct PageServer {
  std::string pem;
  int port = 0;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread serving;

  PageServer() {
    const std::string cert = tmpdir() + "/update-cert.pem", key = tmpdir() + "/update-key.pem";
    run_quietly({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                 "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    pem = read_file(cert);
    server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    server->Get(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kPage, "text/html; charset=utf-8");
    });
    port = server->bind_to_any_port("127.0.0.1");
    serving = std::thread([this] { server->listen_after_bind(); });
  }
  ~PageServer() {
    server->stop();
    serving.join();
  }
};

PageServer& page_server() {
  static PageServer instance;
  return instance;
}

struct JsResult {
  std::promise<fw::Result<std::string>> promise;
};

void on_js_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<JsResult>> owner(static_cast<std::shared_ptr<JsResult>*>(data));
  GError* raw_error = nullptr;
  JSCValue* raw = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
  g_autoptr(GError) error = raw_error;
  g_autoptr(JSCValue) value = raw;
  if (!value || !jsc_value_is_string(value)) {
    (*owner)->promise.set_value(fw::fail(error ? error->message : "the page returned no string"));
    return;
  }
  g_autofree char* text = jsc_value_to_string(value);
  (*owner)->promise.set_value(std::string(text));
}

bool page_ready(const Page& page) {
  return wait_until(
      [&] {
        auto state = page.js("return JSON.stringify({ready: document.readyState, api: typeof window.__DESKWEB__});",
                             std::chrono::seconds(2));
        if (!state) return false;
        auto json = fw::Json::parse(*state, nullptr, false);
        return json.is_object() && json["api"] == "object" && json["ready"] == "complete";
      },
      std::chrono::seconds(20));
}

}  // namespace

std::string tmpdir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

fw::Result<std::string> Page::js(const std::string& body, std::chrono::milliseconds limit) const {
  auto pending = std::make_shared<JsResult>();
  auto future = pending->promise.get_future();
  auto started = window.with_webview([&](WebKitWebView* view) {
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_js_done, new std::shared_ptr<JsResult>(pending));
  });
  if (!started) return fw::fail(started.error());
  if (future.wait_for(limit) != std::future_status::ready) return fw::fail("the page timed out");
  return future.get();
}

Answer Page::invoke(const std::string& command, const fw::Json& args) const {
  const std::string body = "const cmd = " + fw::Json(command).dump() + "; const args = " + args.dump() +
                           ";\n"
                           "try { const v = await window.__DESKWEB__.core.invoke(cmd, args);\n"
                           "  return JSON.stringify({ok: true, value: v === undefined ? null : v}); }\n"
                           "catch (e) { return JSON.stringify({ok: false, error: String(e)}); }";
  auto text = js(body);
  if (!text) return {false, nullptr, "page: " + text.error()};
  auto json = fw::Json::parse(*text);
  Answer answer;
  answer.ok = json["ok"].get<bool>();
  if (answer.ok) answer.value = json["value"];
  else answer.error = json["error"].get<std::string>();
  return answer;
}

fw::Result<int> run_app(const std::function<void(Page&)>& scenario, Ending ending, std::chrono::milliseconds limit) {
  PageServer& server = page_server();
  const std::string host = "127.0.0.1:" + std::to_string(server.port);
  const selvo::Settings settings = selvo::Settings::for_hosts(host, "www.selvo.example", "selvo.example");

  fw::Context context;
  context.identifier = "org.selvo.update-test";
  context.access = [](const fw::AccessRequest&) { return true; };

  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
  std::thread driver;
  auto ran = fw::Builder(std::move(context))
                 .invoke_handler(selvo::make_command_handler(settings))
                 .setup([&](fw::AppHandle& app) -> fw::Status {
                   app.manage(std::make_shared<selvo::UpdateSlot>());
                   if (auto trusted = app.allow_tls_certificate_for_host(server.pem, "127.0.0.1"); !trusted)
                     return trusted;
                   fw::WindowConfig config;
                   config.label = "main";
                   config.url = fw::WebviewUrl::external(settings.default_panel_url());
                   config.title = "update";
                   auto window = app.build_window(config);
                   if (!window) return fw::fail(window.error());
                   driver = std::thread([&, page = Page{app, *window}]() mutable {
                     if (!page_ready(page)) {
                       std::fprintf(stderr, "update_world: the page did not load\n");
                       (void)page.app.exit(2);
                       return;
                     }
                     scenario(page);
                     if (ending == Ending::DriverExits) {
                       (void)page.app.exit(0);
                       return;
                     }
                     std::unique_lock lock(mutex);
                     if (!ended_signal.wait_for(lock, limit, [&] { return ended; })) {
                       std::fprintf(stderr, "update_world: the app did not end by itself\n");
                       (void)page.app.exit(1);
                     }
                   });
                   return {};
                 })
                 .run_return();
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  ended_signal.notify_all();
  if (driver.joinable()) driver.join();
  return ran;
}

}  // namespace updatetest
