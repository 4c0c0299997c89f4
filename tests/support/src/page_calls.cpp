/*
 * Runs JavaScript in a window's page and waits for its answer on the calling thread. run_js starts
 * the body through WebKit, on_js_done turns the outcome into a promise value, and invoke builds on
 * run_js to call an application command and unpack its JSON reply. The callback arrives through
 * the main loop, so these functions must be called from another thread or the wait runs out.
 */
#include "support/page_calls.hpp"

#include <webkit2/webkit2.h>

#include <future>
#include <memory>

namespace support {

namespace {

// Shared between the caller and the callback: the caller may give up
// waiting while the page is still running the body.
using Pending = std::shared_ptr<std::promise<fw::Result<std::string>>>;

// Takes back the heap-allocated Pending that run_js passed as user data, so it is freed on each
// path out of here.
void on_js_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw_error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
  g_autoptr(GError) error = raw_error;
  // Only a string counts as an answer; a body that returns a number or nothing fails even without
  // a script error.
  if (!value || !jsc_value_is_string(value)) {
    (*pending)->set_value(fw::fail(error ? error->message : "the page returned no string"));
    return;
  }
  g_autofree char* text = jsc_value_to_string(value);
  (*pending)->set_value(std::string(text));
}

}  // namespace

fw::Result<std::string> run_js(const fw::Window& window, const std::string& body, std::chrono::milliseconds limit) {
  auto pending = std::make_shared<std::promise<fw::Result<std::string>>>();
  auto future = pending->get_future();
  auto started = window.with_webview([&](WebKitWebView* view) {
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_js_done, new Pending(pending));
  });
  if (!started) return fw::fail(started.error());
  // Giving up here is harmless to a late callback: its own shared_ptr keeps the promise alive.
  if (future.wait_for(limit) != std::future_status::ready) return fw::fail("the page timed out");
  return future.get();
}

Answer invoke(const fw::Window& window, const std::string& command, const fw::Json& args) {
  // The call and its arguments travel as JSON literals inside the body.
  const std::string body = "const cmd = " + fw::Json(command).dump() + "; const args = " + args.dump() +
                           ";\n"
                           "try { const v = await window.__DESKWEB__.core.invoke(cmd, args);\n"
                           "  return JSON.stringify({ok: true, value: v === undefined ? null : v}); }\n"
                           "catch (e) { return JSON.stringify({ok: false, error: String(e)}); }";
  // Success and failure both come back as text, such as {"ok":true,"value":3}, so a rejected
  // command is told apart from a page that failed or timed out. An undefined result is sent as
  // null, because JSON.stringify would drop the key.
  auto text = run_js(window, body);
  if (!text) return {false, nullptr, "page: " + text.error()};
  auto json = fw::Json::parse(*text);
  Answer answer;
  answer.ok = json["ok"].get<bool>();
  if (answer.ok) answer.value = json["value"];
  else answer.error = json["error"].get<std::string>();
  return answer;
}

}  // namespace support
