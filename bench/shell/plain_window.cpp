// The floor the shell is measured against: the least a WebKitGTK program
// needs to show the same page and answer its script messages. One maximised
// window, one webview, one message handler "echo" that answers with what it
// got, and trust in the test certificate for the page's host.
//
//   bench_plain_window <https address> <certificate PEM file>
#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_plain_window <https address> <certificate PEM file>\n");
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
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, g_uri_get_host(address));

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);

  auto* webview = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // owned by GTK's toplevel list
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(webview, argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
