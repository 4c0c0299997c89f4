// The setup hook in a real application under the test display: the main
// window it builds, its boot globals, and the permission policy as pages on
// the panel's host and on another host meet it.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "selvo/permission_policy.hpp"
#include "selvo/setup_hook.hpp"
#include "support/app_harness.hpp"
#include "support/page_calls.hpp"
#include "support/tls_server.hpp"
#include "support/wait.hpp"

namespace {

using namespace std::chrono_literals;
using support::run_js;
using support::wait_until;

constexpr const char* kTitle = "تارنیس";

// The panel reports the boot globals from its very first script.
const std::string kPanelPage =
    "<!doctype html><html><head><meta charset=utf-8><script>"
    "window.__DESKWEB__.core.invoke('report', {panel_url: window.__QV_PANEL_URL ?? null,"
    " boot_lang: window.__QV_BOOT_LANG ?? null});"
    "</script></head><body>panel</body></html>";

// Page-side outcome of one permission kind, as a short text.
std::string probe_body(const std::string& kind) {
  return "const kind = '" + kind +
         "';\n"
         "if (kind === 'geolocation') return await new Promise(done => navigator.geolocation.getCurrentPosition(\n"
         "  () => done('position'), e => done('error:' + e.code), {timeout: 4000, maximumAge: 0}));\n"
         "if (kind === 'media') { try {\n"
         "  const s = await navigator.mediaDevices.getUserMedia({video: true});\n"
         "  s.getTracks().forEach(t => t.stop()); return 'stream';\n"
         "} catch (e) { return 'error:' + e.name; } }\n"
         "return String(await Notification.requestPermission());";
}

std::string probe(const fw::Window& window, const std::string& kind) {
  auto outcome = run_js(window, probe_body(kind));
  return outcome ? *outcome : "js failed: " + outcome.error();
}

bool page_loaded(const fw::Window& window, const std::string& url) {
  return wait_until([&] {
    auto state = run_js(window, "return document.readyState + ' ' + location.href;");
    return state && *state == "complete " + url;
  });
}

// Every "permission-request" emission, and the ones that got past every
// handler connected before ours (that is, that no filter decided).
struct RequestLog {
  std::mutex mutex;
  std::vector<WebKitWebView*> emitted, undecided;

  std::size_t count(const std::vector<WebKitWebView*>& list, WebKitWebView* view) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), view));
  }
  std::size_t emitted_on(WebKitWebView* view) { return count(emitted, view); }
  std::size_t undecided_on(WebKitWebView* view) { return count(undecided, view); }
};
RequestLog g_requests;

gboolean log_emission(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
  if (n_values > 0) {
    std::lock_guard lock(g_requests.mutex);
    g_requests.emitted.push_back(WEBKIT_WEB_VIEW(g_value_get_object(&values[0])));
  }
  return TRUE;
}

gboolean log_undecided(WebKitWebView* view, WebKitPermissionRequest*, gpointer) {
  std::lock_guard lock(g_requests.mutex);
  g_requests.undecided.push_back(view);
  return FALSE;  // leave the request to whatever comes next
}

void install_emission_log() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The signal exists once the class does; keep the class for the process.
    g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    const guint signal = g_signal_lookup("permission-request", WEBKIT_TYPE_WEB_VIEW);
    ASSERT_NE(signal, 0u);
    g_signal_add_emission_hook(signal, 0, log_emission, nullptr, nullptr);
  });
}

struct Native {
  WebKitWebView* view = nullptr;
  bool has_permission_handler = false;
  bool media_stream = false, webrtc = false;
};

// Reads the webview's facts and connects the late observer.
Native inspect(const fw::Window& window) {
  Native facts;
  (void)window.with_webview([&](WebKitWebView* view) {
    facts.view = view;
    facts.has_permission_handler =
        g_signal_has_handler_pending(view, g_signal_lookup("permission-request", WEBKIT_TYPE_WEB_VIEW), 0, FALSE);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    facts.media_stream = webkit_settings_get_enable_media_stream(settings);
    facts.webrtc = webkit_settings_get_enable_webrtc(settings);
    g_signal_connect(view, "permission-request", G_CALLBACK(log_undecided), nullptr);
    // No camera here: the fake devices let a granted request give a stream.
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  });
  return facts;
}

// A permission request of no kind the policy knows, recording its answer.
struct TestRequest {
  GObject parent;
  int allowed, denied;
};
struct TestRequestClass {
  GObjectClass parent_class;
};
void test_request_iface_init(WebKitPermissionRequestIface* iface) {
  iface->allow = [](WebKitPermissionRequest* request) { reinterpret_cast<TestRequest*>(request)->allowed++; };
  iface->deny = [](WebKitPermissionRequest* request) { reinterpret_cast<TestRequest*>(request)->denied++; };
}
G_DEFINE_TYPE_WITH_CODE(TestRequest, test_request, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(WEBKIT_TYPE_PERMISSION_REQUEST, test_request_iface_init))
void test_request_class_init(TestRequestClass*) {}
void test_request_init(TestRequest* self) { self->allowed = self->denied = 0; }

struct Answer {
  gboolean handled = FALSE;
  int allowed = 0, denied = 0;
};
Answer decide(WebKitWebView* view, std::optional<std::string> host) {
  auto* request = static_cast<TestRequest*>(g_object_new(test_request_get_type(), nullptr));
  Answer answer;
  answer.handled = selvo::handle_permission_request(view, WEBKIT_PERMISSION_REQUEST(request), &host);
  answer.allowed = request->allowed;
  answer.denied = request->denied;
  g_object_unref(request);
  return answer;
}

struct ShellRun {
  support::TlsPages pages{{{"/app/tarnis", kPanelPage}}};
  selvo::Settings settings =
      selvo::Settings::for_hosts("127.0.0.1:" + std::to_string(pages.port()), "www.selvo.example", "selvo.example");
  support::Harness harness;

  // Runs the product's setup hook with `start_url`, then `driver`.
  fw::Result<int> run(const std::string& start_url, const std::function<void(fw::AppHandle&)>& driver) {
    auto hook = selvo::make_setup_hook(settings, kTitle, start_url);
    return harness.run(
        [&](fw::AppHandle& app) -> fw::Status {
          install_emission_log();
          for (const char* host : {"127.0.0.1", "localhost"})
            if (auto trusted = app.allow_tls_certificate_for_host(pages.certificate_pem(), host); !trusted)
              return trusted;
          return hook(app);
        },
        [&](fw::AppHandle app) {
          driver(app);
          app.exit(0);
        });
  }
};

class ShellStart : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SELVO_SHARED_SIGNIN", "0", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "pt_BR.UTF-8", 1);
  }
};

TEST_F(ShellStart, PanelStartsInMaximisedMainWindowUnderThePermissionPolicy) {
  ShellRun shell;
  // On the panel host, with characters the boot script has to escape.
  const std::string start_url = shell.settings.default_panel_url() + "#q\"b\\s'x";
  auto ran = shell.run(start_url, [&](fw::AppHandle& app) {
    auto boot = shell.harness.reports.next(20s);
    ASSERT_TRUE(boot) << "the panel page never reported";
    EXPECT_EQ((*boot)["panel_url"], start_url);
    EXPECT_EQ((*boot)["boot_lang"], "pt");

    auto main = app.get_window("main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(wait_until([&] {
      auto state = main->state();
      return state && state->maximized;
    })) << "not maximised";
    auto state = main->state();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->label, "main");
    EXPECT_EQ(state->title, kTitle);
    EXPECT_TRUE(state->visible);

    {
      SCOPED_TRACE("size when not maximised, and the minimum");
      ASSERT_TRUE(main->unmaximize());
      EXPECT_TRUE(wait_until([&] {
        auto s = main->state();
        return s && !s->maximized && s->inner_size.width == 1280 && s->inner_size.height == 800;
      })) << "inner size " << main->state()->inner_size.width << "x" << main->state()->inner_size.height;
      ASSERT_TRUE(main->set_size({100, 100}));
      wait_until([&] {
        auto s = main->state();
        return s && s->inner_size.width < 1280;
      });
      auto small = main->state();
      ASSERT_TRUE(small);
      EXPECT_EQ(small->inner_size.width, 480);
      EXPECT_EQ(small->inner_size.height, 360);
    }

    const Native facts = inspect(*main);
    EXPECT_TRUE(facts.has_permission_handler);
    EXPECT_TRUE(facts.media_stream);
    EXPECT_TRUE(facts.webrtc);

    // Each probe must reach the signal, and the filter must decide it.
    auto expect_decided = [&](const std::string& kind, const std::string& reference, bool must_equal) {
      SCOPED_TRACE(kind);
      const auto before = g_requests.emitted_on(facts.view);
      const std::string outcome = probe(*main, kind);
      if (must_equal) EXPECT_EQ(outcome, reference);
      else EXPECT_NE(outcome, reference) << outcome;
      EXPECT_GT(g_requests.emitted_on(facts.view), before) << "no permission request was made";
      EXPECT_EQ(g_requests.undecided_on(facts.view), 0u);
    };
    {
      SCOPED_TRACE("the panel's host");
      expect_decided("geolocation", "error:1", false);  // granted: no position source here, but not refused
      expect_decided("media", "stream", true);
      expect_decided("notification", "denied", true);
    }
    {
      SCOPED_TRACE("another host on the same server");
      const std::string other = shell.pages.url("localhost", "/probe");
      ASSERT_TRUE(main->navigate(other));
      ASSERT_TRUE(page_loaded(*main, other));
      expect_decided("geolocation", "error:1", true);
      expect_decided("media", "error:NotAllowedError", true);
    }
    {
      SCOPED_TRACE("decisions the pages cannot provoke");
      Answer no_address, no_host, other_kind;
      (void)main->with_webview([&](WebKitWebView* view) {
        WebKitWebView* blank = WEBKIT_WEB_VIEW(
            g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(view), nullptr)));
        no_address = decide(blank, "127.0.0.1");
        g_object_unref(blank);
        no_host = decide(view, std::nullopt);
        other_kind = decide(view, "localhost");  // the page is on localhost now
      });
      for (const Answer& answer : {no_address, no_host, other_kind}) {
        EXPECT_TRUE(answer.handled);
        EXPECT_EQ(answer.allowed, 0);
        EXPECT_EQ(answer.denied, 1);
      }
    }
    {
      SCOPED_TRACE("a further window on the panel's host keeps WebKit's defaults");
      const std::string url = shell.pages.url("127.0.0.1", "/probe");
      auto other = app.build_window(support::window_at("other", url));
      ASSERT_TRUE(other);
      ASSERT_TRUE(page_loaded(*other, url));
      const Native other_facts = inspect(*other);
      EXPECT_FALSE(other_facts.has_permission_handler);
      EXPECT_FALSE(other_facts.webrtc);  // off by default; media streams are on by default
      EXPECT_EQ(probe(*other, "geolocation"), "error:1");
      EXPECT_EQ(g_requests.undecided_on(other_facts.view), 1u);
    }
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, 0);
}

// The entry accepts capitals and surrounding blanks (the parser ignores
// them); the window opens such an address as the parser reads it.
TEST_F(ShellStart, AnyStartAddressTheEntryAcceptsOpensThePanelUnderThePolicy) {
  ShellRun shell;
  const std::string port = std::to_string(shell.pages.port());
  for (const std::string& start_url : {"HTTPS://127.0.0.1:" + port + "/app/tarnis",
                                       "  https://127.0.0.1:" + port + "/app/tarnis\t"}) {
    SCOPED_TRACE(start_url);
    auto ran = shell.run(start_url, [&](fw::AppHandle& app) {
      auto boot = shell.harness.reports.next(20s);
      ASSERT_TRUE(boot) << "the panel page never reported";
      EXPECT_EQ((*boot)["panel_url"], start_url) << "the page is told the address as it was given";
      auto main = app.get_window("main");
      ASSERT_TRUE(main);
      EXPECT_EQ(main->url(), "https://127.0.0.1:" + port + "/app/tarnis");
      const Native facts = inspect(*main);
      EXPECT_TRUE(facts.has_permission_handler);
      EXPECT_EQ(probe(*main, "media"), "stream");
    });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(*ran, 0);
  }
}

}  // namespace
