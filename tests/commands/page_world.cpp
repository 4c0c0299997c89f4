#include "page_world.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "selvo/dispatch_command.hpp"

extern char** environ;

namespace cmdtest {

namespace {

World g_world;

void run_checked(std::vector<std::string> argv) {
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
  if (spawned != 0) std::abort();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "page_world: %s failed\n", argv[0].c_str());
    std::abort();
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A page that says which address it was loaded from, so tests can tell
// navigations apart.
constexpr const char* kPage = "<!doctype html><meta charset=utf-8><title>page</title><body>panel test page</body>";

struct PageResult {
  std::promise<fw::Result<std::string>> promise;
};

void on_js_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PageResult>> owner(static_cast<std::shared_ptr<PageResult>*>(data));
  GError* raw_error = nullptr;
  JSCValue* raw = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
  g_autoptr(GError) error = raw_error;
  g_autoptr(JSCValue) value = raw;
  if (!value) {
    (*owner)->promise.set_value(fw::fail(error ? error->message : "no value"));
    return;
  }
  if (!jsc_value_is_string(value)) {
    (*owner)->promise.set_value(fw::fail("not a string"));
    return;
  }
  g_autofree char* text = jsc_value_to_string(value);
  (*owner)->promise.set_value(std::string(text));
}

}  // namespace

World& world() { return g_world; }

std::string World::page(const std::string& path) const { return "https://localhost:" + std::to_string(port) + path; }

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

fw::Result<std::string> run_js(const fw::Window& window, const std::string& body) {
  auto pending = std::make_shared<PageResult>();
  auto future = pending->promise.get_future();
  auto started = window.with_webview([&](WebKitWebView* view) {
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_js_done, new std::shared_ptr<PageResult>(pending));
  });
  if (!started) return fw::fail(started.error());
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return fw::fail("page timed out");
  return future.get();
}

bool wait_page_ready(const fw::Window& window, const std::string& url_prefix) {
  return wait_until([&] {
    auto state = run_js(window,
                        "return JSON.stringify({ready: document.readyState, api: typeof window.__DESKWEB__, "
                        "url: location.href});");
    if (!state) return false;
    auto json = fw::Json::parse(*state, nullptr, false);
    if (!json.is_object() || json["api"] != "object" || json["ready"] != "complete") return false;
    return json["url"].get<std::string>().starts_with(url_prefix);
  });
}

Answer invoke(const fw::Window& window, const std::string& command, const fw::Json& args) {
  // The call and its arguments travel as JSON literals inside the body.
  const std::string body = "const cmd = " + fw::Json(command).dump() + "; const args = " + args.dump() +
                           ";\n"
                           "try { const v = await window.__DESKWEB__.core.invoke(cmd, args);\n"
                           "  return JSON.stringify({ok: true, value: v === undefined ? null : v}); }\n"
                           "catch (e) { return JSON.stringify({ok: false, error: String(e)}); }";
  auto text = run_js(window, body);
  if (!text) return {false, nullptr, "page: " + text.error()};
  auto json = fw::Json::parse(*text);
  Answer answer;
  answer.ok = json["ok"].get<bool>();
  if (answer.ok) answer.value = json["value"];
  else answer.error = json["error"].get<std::string>();
  return answer;
}

std::optional<fw::Window> main_window() { return g_world.app->get_window("main"); }

int run_tests_in_app(int argc, char** argv, const std::string& default_filter) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, default_filter);

  const std::string cert = g_world.tmp + "/cert.pem", key = g_world.tmp + "/key.pem";
  run_checked({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
               "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  const std::string pem = read_file(cert);

  httplib::SSLServer server(cert.c_str(), key.c_str());
  server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kPage, "text/html; charset=utf-8");
  });
  g_world.port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  httplib::Server plain;
  plain.Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kPage, "text/html; charset=utf-8");
  });
  g_world.http_port = plain.bind_to_any_port("127.0.0.1");
  std::thread serving_plain([&] { plain.listen_after_bind(); });
  if (!g_world.path_for_app.empty()) setenv("PATH", g_world.path_for_app.c_str(), 1);

  g_world.settings = selvo::Settings::for_hosts("localhost:" + std::to_string(g_world.port), "www.selvo.example",
                                                "selvo.example");
  g_world.panel_url = g_world.settings.default_panel_url();
  g_world.other_host_url = "https://127.0.0.1:" + std::to_string(g_world.port) + "/app/tarnis";

  fw::Context context;
  context.identifier = "org.selvo.commands-test";
  context.access = [](const fw::AccessRequest&) { return true; };

  int code = 1;
  std::thread driver;
  auto ran = fw::Builder(std::move(context))
                 .invoke_handler(selvo::make_command_handler(g_world.settings))
                 .setup([&](fw::AppHandle& app) -> fw::Status {
                   g_world.app = std::make_shared<fw::AppHandle>(app);
                   for (const char* host : {"localhost", "127.0.0.1"})
                     if (auto trusted = app.allow_tls_certificate_for_host(pem, host); !trusted) return trusted;
                   fw::WindowConfig config;
                   config.label = "main";
                   config.url = fw::WebviewUrl::external(g_world.panel_url);
                   config.title = "main";
                   if (auto built = app.build_window(config); !built) return fw::fail(built.error());
                   driver = std::thread([&] {
                     auto window = main_window();
                     if (!window || !wait_page_ready(*window, g_world.panel_url)) {
                       fprintf(stderr, "page_world: the main window's page did not load\n");
                       g_world.app->exit(1);
                       return;
                     }
                     code = RUN_ALL_TESTS();
                     g_world.app->exit(code);
                   });
                   return {};
                 })
                 .run_return();
  if (driver.joinable()) driver.join();
  server.stop();
  serving.join();
  plain.stop();
  serving_plain.join();
  if (!ran) {
    fprintf(stderr, "page_world: the application failed: %s\n", ran.error().c_str());
    return 1;
  }
  return code;
}

}  // namespace cmdtest
