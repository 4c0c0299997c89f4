#include "channel.hpp"

#include <cstdio>

#include "app_core.hpp"
#include "message_payload.hpp"
#include "builtin/registry.hpp"
#include "local_scheme.hpp"
#include "page_origin.hpp"
#include "responder.hpp"
#include "scripts.hpp"

namespace fw::detail {
namespace {

// Owns the page's pending reply until it is answered, on the GUI thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  GObjectRef<JSCContext> js;
  explicit PendingReply(WebKitScriptMessageReply* r, JSCContext* ctx)
      : reply(webkit_script_message_reply_ref(r)), js(GObjectRef<JSCContext>::share(ctx)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

std::shared_ptr<Responder> make_responder(std::string command, std::shared_ptr<AppCore> app,
                                          WebKitScriptMessageReply* reply, JSCValue* message) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  std::weak_ptr<AppCore> weak_app = app;
  return std::make_shared<Responder>(std::move(command), [pending, weak_app](bool ok, std::string text) mutable {
    auto send = [pending = std::move(pending), ok, text = std::move(text)] {
      if (ok) {
        g_autoptr(JSCValue) value = jsc_value_new_string(pending->js.get(), text.c_str());
        webkit_script_message_reply_return_value(pending->reply, value);
      } else {
        webkit_script_message_reply_return_error_message(pending->reply, text.c_str());
      }
    };
    // An inline command answers at once; other threads hand the answer to
    // the GUI thread.
    if (auto a = weak_app.lock()) {
      if (a->gui.on_gui_thread()) send();
      else a->gui.post(std::move(send));
    }
    // Without the application there is no page left to answer; the reply
    // is released with the closure.
  });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto window = static_cast<std::weak_ptr<WindowCore>*>(data)->lock();
  auto app = window ? window->app.lock() : nullptr;
  if (!window || !app || !window->webview) {
    webkit_script_message_reply_return_error_message(reply, "the window is closed");
    return TRUE;
  }
  std::string error;
  auto call = read_message(message, error);
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, error.c_str());
    return TRUE;
  }
  auto responder = make_responder(call->command, app, reply, message);
  // The calling document's own origin: an opaque one (a sandboxed document
  // at any address) gets no command, and one that is not the webview's is a
  // page that navigation has already replaced.
  const char* uri = webkit_web_view_get_uri(window->webview);
  if (call->origin == kOpaqueOrigin || call->origin != window->page_origin.origin_of(uri ? uri : "")) {
    responder->reject(refused_text(call->command));
    return TRUE;
  }
  dispatch_call(window, std::move(call->command), std::move(call->payload), std::move(responder),
                std::move(call->decoded));
  return TRUE;
}

void free_weak_window(gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WindowCore>*>(data); }

void add_script(WebKitUserContentManager* content, const char* source, const char* world) {
  g_autoptr(WebKitUserScript) script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
}

}  // namespace

void install_channel(const std::shared_ptr<WindowCore>& window, WebKitUserContentManager* content) {
  auto app = window->app.lock();
  const std::string signal = std::string("script-message-with-reply-received::") + kChannelHandler;
  g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_message), new std::weak_ptr<WindowCore>(window),
                        free_weak_window, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannelHandler, kChannelWorld);

  add_script(content, relay_js, kChannelWorld);
  if (app && app->context.freeze_prototype) add_script(content, freeze_prototype_js, nullptr);
  if (app && app->context.global_api_enabled) add_script(content, page_api_js, nullptr);
}

void dispatch_call(const std::shared_ptr<WindowCore>& window, std::string command, Payload payload,
                   std::shared_ptr<Responder> responder, DecodedTexts decoded) {
  auto app = window->app.lock();
  if (!app) return responder->reject("the application has ended");

  const char* uri = window->webview ? webkit_web_view_get_uri(window->webview) : nullptr;
  CallOrigin origin{.local = uri && window->page_origin.origin_of(uri) == kLocalOrigin, .url = uri ? uri : ""};
  const AccessRequest request{.command = command, .window_label = window->label, .webview_label = window->label,
                              .origin = origin};
  try {
    if (!app->context.access || !app->context.access(request)) return responder->reject(refused_text(command));

    CommandCall call(command, std::move(payload), Window(window), window->label, std::move(origin),
                     std::make_shared<AppHandle>(app), responder, std::move(decoded));
    if (auto builtin = find_builtin(command)) {
      builtin(std::move(call));
      return;
    }
    // Moved: a streamed piece of a file is not copied again. Only the
    // responder is used afterwards.
    if (app->handler && app->handler(std::move(call))) return;
  } catch (const std::exception& e) {
    return responder->reject("command " + command + " failed: " + e.what());
  }
  responder->reject(not_found_text(command));
}

}  // namespace fw::detail
