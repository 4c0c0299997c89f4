// The test world gives a real display: a GTK window with a WebKit webview
// loads a page whose script posts a message to native code.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

// Lives on the test's stack and is handed to the signal handler by address; the loop is borrowed,
// not owned.
struct Seen {
  std::string text;
  GMainLoop* loop = nullptr;
};

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  // The returned string is newly allocated; g_autofree releases it after the copy into seen->text.
  g_autofree char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  seen->text = text;
  g_main_loop_quit(seen->loop);
}

// Ends the wait when no message has come. The text is then still empty, so the test's last
// comparison fails instead of the run hanging.
gboolean give_up(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_REMOVE;
}

TEST(Harness, PageScriptReachesNativeCode) {
  ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "the display world must provide DISPLAY";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  Seen seen{.text = {}, .loop = loop};

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive unheard. The signal's
  // detail, "probe", must match the registered name and the one the page posts to.
  g_signal_connect(content, "script-message-received::probe", G_CALLBACK(on_message), &seen);
  ASSERT_TRUE(webkit_user_content_manager_register_script_message_handler(content, "probe"));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  // Loading is asynchronous: the message is delivered only while the main loop below runs.
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<script>window.webkit.messageHandlers.probe.postMessage('hello ' + (1 + 1));</script>",
                            "http://127.0.0.1/");

  guint timer = g_timeout_add_seconds(30, give_up, loop);
  g_main_loop_run(loop);
  g_source_remove(timer);
  gtk_widget_destroy(window);

  // The page adds 1 + 1 itself, so "hello 2" shows that its script really ran.
  EXPECT_EQ(seen.text, "hello 2");
}

}  // namespace
