// The floors the shell is measured against: the least a WebKitGTK program
// needs to show the same page and answer its script messages. One maximised
// window, one webview, trust in the test certificate for the page's host,
// and one of two native sides:
//   - plain: a handler "echo" in the page's world that answers with what it
//     got, and a handler "open" that opens the given number of further
//     windows on the given address, as the shell's panel windows are;
//   - relay: the framework's own page scripts (the page API and the relay
//     in its own script world, read from the given files) and a channel
//     handler there that answers every call at once with the JSON text
//     "null": the shell's message road with no native work at its end.
//
//   bench_plain_window <https address> <certificate PEM file> [<relay.js> <page_api.js> <world> <handler>]
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

WebKitWebContext* web_context = nullptr;

gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

gboolean on_channel(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  g_autoptr(JSCValue) answer = jsc_value_new_string(jsc_value_get_context(message), "null");
  webkit_script_message_reply_return_value(reply, answer);
  return TRUE;
}

WebKitWebView* open_window(const char* address, WebKitUserContentManager* content, bool maximised) {
  auto* webview = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // owned by GTK's toplevel list
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  if (maximised) gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  webkit_web_view_load_uri(webview, address);
  gtk_widget_show_all(window);
  return webview;
}

// {count, url}: further windows, each with its own content manager as the
// shell's panel windows have.
gboolean on_open(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  g_autoptr(JSCValue) count = jsc_value_object_get_property(message, "count");
  g_autoptr(JSCValue) url = jsc_value_object_get_property(message, "url");
  g_autofree char* address = jsc_value_to_string(url);
  for (int i = 0; i < jsc_value_to_int32(count); ++i) {
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    open_window(address, content, false);
  }
  g_autoptr(JSCValue) nothing = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, nothing);
  return TRUE;
}

bool add_script_file(WebKitUserContentManager* content, const char* path, const char* world) {
  g_autofree char* source = nullptr;
  if (!g_file_get_contents(path, &source, nullptr, nullptr)) return false;
  g_autoptr(WebKitUserScript) script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr,
                 "usage: bench_plain_window <https address> <certificate PEM file> "
                 "[<relay.js> <page_api.js> <world> <handler>]\n");
    return 64;
  }
  // The same rendering switches the shell sets, so both draw the same way.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  gtk_init(&argc, &argv);

  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) address = g_uri_parse(argv[1], G_URI_FLAGS_NONE, &error);
  g_autoptr(GTlsCertificate) certificate = address ? g_tls_certificate_new_from_file(argv[2], &error) : nullptr;
  if (!certificate) {
    std::fprintf(stderr, "bench_plain_window: %s\n", error->message);
    return 1;
  }
  g_autoptr(WebKitWebContext) context = webkit_web_context_new();
  web_context = context;
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, g_uri_get_host(address));

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  if (argc == 7) {
    const char* world = argv[5];
    const std::string signal = std::string("script-message-with-reply-received::") + argv[6];
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_channel), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, argv[6], world);
    if (!add_script_file(content, argv[3], world) || !add_script_file(content, argv[4], nullptr)) {
      std::fprintf(stderr, "bench_plain_window: cannot read the page scripts\n");
      return 1;
    }
  } else {
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::open", G_CALLBACK(on_open), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "open", nullptr);
  }

  WebKitWebView* webview = open_window(argv[1], content, true);
  g_signal_connect(gtk_widget_get_toplevel(GTK_WIDGET(webview)), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_main();
  return 0;
}
