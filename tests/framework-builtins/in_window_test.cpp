// The framework's granted commands called by real pages, behind the shell's
// real access check: a "main" window on the application host, and a
// "selvo-game" window on the same host, which the check refuses everything.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "selvo/access_table.hpp"
#include "selvo/settings.hpp"
#include "support/app_harness.hpp"
#include "support/files.hpp"
#include "support/tls_server.hpp"

namespace {

using namespace support;

// Page helpers: call(cmd, args) gives {ok: value} or {error: text}; until()
// polls a command until its answer matches, for state the window manager
// applies later.
const std::string kHelpers = kReport + R"(<script>
  const invoke = (cmd, args) => window.__DESKWEB__.core.invoke(cmd, args);
  async function call(cmd, args) {
    try { return {ok: await invoke(cmd, args)}; } catch (e) { return {error: String(e)}; }
  }
  async function until(cmd, wanted) {
    for (let i = 0; i < 200; i++) {
      const got = await call(cmd, {});
      if (got.ok === wanted) return true;
      await new Promise((r) => setTimeout(r, 25));
    }
    return false;
  }
</script>)";

// Each answer is stored under a name the test looks up later, as {ok} or {error}, so a refused
// command does not stop the script. The state queries run before the maximize toggles, since they
// must describe the untouched window. The single report goes out at the very end, after the
// restored size is back.
const std::string kMainPage = kHelpers + R"(<script>
(async () => {
  const r = {};
  const ask = async (name, cmd, args) => { r[name] = await call(cmd, args); };

  for (const cmd of ['inner_size', 'outer_size', 'inner_position', 'scale_factor', 'title', 'is_maximized',
                     'is_visible', 'is_decorated', 'is_resizable', 'is_fullscreen', 'get_all_windows',
                     'available_monitors', 'primary_monitor', 'current_monitor', 'cursor_position', 'theme',
                     'activity_name', 'scene_identifier'])
    await ask(cmd, 'window.' + cmd, {});
  await ask('title_of_game', 'window.title', {label: 'selvo-game'});
  await ask('title_of_nobody', 'window.title', {label: 'nobody'});
  await ask('monitor_at_origin', 'window.monitor_from_point', {x: 0, y: 0});
  await ask('monitor_far_away', 'window.monitor_from_point', {x: -100000, y: 5});

  for (const cmd of ['name', 'version', 'identifier', 'framework_version', 'bundle_type', 'supports_multiple_windows'])
    await ask('app_' + cmd, 'app.' + cmd, {});
  await ask('register_listener', 'app.register_listener', {event: 'app-event', handler: 7});
  await ask('remove_listener', 'app.remove_listener', {event: 'app-event', id: 7});

  await ask('app_data', 'path.resolve_directory', {directory: 'app_data', path: 'logs/today'});
  await ask('join', 'path.join', {paths: ['/a', 'b', '../c']});
  await ask('join_bad', 'path.join', {paths: 'not a list'});
  await ask('basename', 'path.basename', {path: '/a/b.txt', ext: '.txt'});

  await ask('webviews', 'webview.get_all_webviews', {});
  await ask('webview_size', 'webview.webview_size', {});
  await ask('webview_position', 'webview.webview_position', {});
  await ask('devtools', 'webview.internal_toggle_devtools', {});
  await ask('game_devtools', 'webview.internal_toggle_devtools', {label: 'selvo-game'});

  await ask('menu_append', 'menu.append', {});
  await ask('tray_new', 'tray.new', {});
  await ask('set_size', 'window.set_size', {width: 300, height: 200});
  await ask('close', 'window.close', {});
  await ask('pexa_devtools', 'pexa_devtools', {});

  // Images: made from pixels, from a file and from PNG bytes; closed ids are gone.
  const made = await call('image.new', {rgba: [1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15,16, 17,18,19,20, 21,22,23,24],
                                        width: 3, height: 2});
  r.image_new = made;
  r.image_size = await call('image.size', {rid: made.ok});
  r.image_rgba = await call('image.rgba', {rid: made.ok});
  r.image_close = await call('resources.close', {rid: made.ok});
  r.image_size_closed = await call('image.size', {rid: made.ok});
  r.image_close_again = await call('resources.close', {rid: made.ok});
  r.image_new_short = await call('image.new', {rgba: [1, 2, 3], width: 1, height: 1});
  const file = await call('image.from_path', {path: window.__PNG_PATH});
  r.file_size = await call('image.size', {rid: file.ok});
  r.file_first_pixel = (await call('image.rgba', {rid: file.ok})).ok.slice(0, 4);
  r.file_missing = await call('image.from_path', {path: window.__PNG_PATH + '.missing'});
  const canvas = document.createElement('canvas');
  canvas.width = 4; canvas.height = 3;
  const g = canvas.getContext('2d');
  g.fillStyle = 'rgb(0, 255, 0)'; g.fillRect(0, 0, 4, 3);
  const png = new Uint8Array(await (await new Promise((res) => canvas.toBlob(res, 'image/png'))).arrayBuffer());
  const decoded = await call('image.from_bytes', png);
  r.bytes_size = await call('image.size', {rid: decoded.ok});
  r.bytes_first_pixel = (await call('image.rgba', {rid: decoded.ok})).ok.slice(0, 4);
  r.bytes_garbage = await call('image.from_bytes', new Uint8Array([1, 2, 3, 4]));

  r.toggle_on = await call('window.internal_toggle_maximize', {});
  r.maximized_after_toggle = await until('window.is_maximized', true);
  await call('window.internal_toggle_maximize', {});
  r.unmaximized_after_second_toggle = await until('window.is_maximized', false);
  // The state flips before the restored size arrives; the test compares the
  // first answers with the window as it is at the end.
  const first_size = JSON.stringify(r.inner_size);
  for (let i = 0; i < 200 && JSON.stringify(await call('window.inner_size', {})) !== first_size; i++)
    await new Promise((res) => setTimeout(res, 25));

  report({page: 'main', results: r});
})();
</script>)";

// Tries one command of the shell and two of the framework. The refusals arrive as error texts
// through the same call() helper, so the script still reaches its report.
const std::string kGamePage = kHelpers + R"(<script>
(async () => {
  const r = {};
  r.tts_available = await call('tts_available', {});
  r.listen = await call('event.listen', {event: 'selvo-update-progress', handler: 1});
  r.title = await call('window.title', {});
  report({page: 'game', results: r});
})();
</script>)";

// A 3x2 PNG whose pixels are all (200, 100, 50, 255).
std::string write_png() {
  const std::string path = tmp_dir() / "builtins-test.png";
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 2);
  // The fill colour is packed as RGBA: c8 is 200, 64 is 100, 32 is 50 and ff is 255. The page's
  // file_first_pixel must give the same four numbers.
  gdk_pixbuf_fill(pixbuf, 0xc86432ff);
  g_autoptr(GError) error = nullptr;
  // An EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
  // value; the path is returned even when saving failed.
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr)) << (error ? error->message : "");
  return path;
}

// What GTK, GDK and WebKit say directly, copied out while the windows still exist. The test
// compares it with the pages' answers after the application has ended. The defaults make a missing
// window show up as a failure, for example monitors staying 0.
struct NativeTruth {
  fw::WindowState main;
  int monitors = 0;
  GdkRectangle first_monitor{};
  std::string data_dir;
  bool game_inspector_open = false;
};

// Runs both pages in one application, waits for a report from each, takes the native state, exits,
// and only then compares. The first callback builds the windows; the second gathers the reports
// and ends the run.
TEST(GrantedBuiltins, PagesGetRealAnswersAndTheCheckRefusesWhatIsNotGranted) {
  TlsPages server({{"/main", kMainPage}, {"/game", kGamePage}});
  // The port is known only once the server exists, so the settings and the access check that
  // depend on the host are made after it.
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  auto settings = selvo::Settings::for_hosts(host, "sibling.selvo.test", "selvo.test");
  auto check = selvo::make_access_check(settings);

  Harness h;
  h.context.identifier = "org.example.builtins";
  h.context.package.name = "builtins-test";
  h.context.package.version = *fw::parse_semver("2.3.4");
  // "report" is this test's own way back from the pages; every other
  // command meets the shell's check.
  h.context.access = [check](const fw::AccessRequest& request) {
    return request.command == "report" || check(request);
  };
  const std::string png = write_png();

  std::map<std::string, Json> pages;
  NativeTruth truth;
  auto result = h.run(
      [&](fw::AppHandle& app) -> fw::Status {
        // Must come before the windows are built, because their first page load already meets the
        // test server's own certificate.
        if (auto ok = app.allow_tls_certificate_for_host(server.certificate_pem(), "127.0.0.1"); !ok) return ok;
        // Dumping the path as JSON yields a quoted and escaped string that is also a valid
        // JavaScript literal, so the page can read it as window.__PNG_PATH.
        auto main = window_at("main", server.url("127.0.0.1", "/main"),
                              {"window.__PNG_PATH = " + Json(png).dump() + ";"});
        main.title = "Builtins main";
        if (auto w = app.build_window(main); !w) return fw::fail(w.error());
        auto game = window_at("selvo-game", server.url("127.0.0.1", "/game"));
        game.title = "Builtins game";
        auto built = app.build_window(game);
        if (!built) return fw::fail(built.error());
        // Developer extras are switched on for the game window alone. That lets the main page see
        // both outcomes of the devtools command: an error for itself and success for the window
        // labelled selvo-game.
        return built->with_webview([](WebKitWebView* v) {
          webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(v), TRUE);
        });
      },
      [&](fw::AppHandle app) {
        // The reports may come in either order, so they are filed by page name. Each wait lasts at
        // most 30 s; a page that stays silent is missing from the map and fails the check after
        // the run.
        for (int i = 0; i < 2; ++i)
          if (auto got = h.reports.next(30s)) pages[(*got)["page"].get<std::string>()] = (*got)["results"];
        auto main = app.get_window("main");
        if (main) {
          // Read after the main page has reported, and so after it has waited for its first size
          // to return. Taken earlier, this could catch the maximized window.
          if (auto state = main->state()) truth.main = *state;
          main->with_native([&](GtkWindow* w, WebKitWebView*) {
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
            truth.monitors = gdk_display_get_n_monitors(display);
            // Monitor 0 is the one compared with the first entry of the page's available_monitors.
            if (truth.monitors) gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &truth.first_monitor);
          });
        }
        if (auto game = app.get_window("selvo-game"))
          game->with_webview([&](WebKitWebView* v) {
            // The inspector has a web view of its own only when it has been opened, so a non-null
            // result shows that the page's toggle really took effect.
            truth.game_inspector_open = webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(v)) != nullptr;
          });
        truth.data_dir = g_get_user_data_dir();
        // Ends the run; the code 0 comes back as the result checked below.
        app.exit(0);
      });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, 0);
  // Fatal, since everything below reads from these two entries; the message prints whatever did
  // arrive.
  ASSERT_TRUE(pages.contains("main") && pages.contains("game")) << Json(pages).dump(1);
  const Json& r = pages["main"];
  // A command that answers null still has an "ok" entry and gives null here, while a failed one
  // gives "<no answer>". The placeholder keeps the two apart and shows in the failure text.
  const auto ok = [&](const char* name) { return r[name].value("ok", Json("<no answer>")); };
  const auto error = [&](const char* name) { return r[name].value("error", std::string("<no error>")); };

  // Window state as the window really is.
  const double scale = truth.main.scale_factor;
  // The native state is multiplied by the scale factor before comparing, because the page gets
  // physical pixels: a width of 800 at scale 2 must be answered as 1600.
  EXPECT_EQ(ok("inner_size"), Json({{"width", std::lround(truth.main.inner_size.width * scale)},
                                    {"height", std::lround(truth.main.inner_size.height * scale)}}));
  EXPECT_EQ(ok("outer_size")["width"].get<long>(), std::lround(truth.main.outer_size.width * scale));
  // Window decorations can only add to the size, so the outer width may equal the inner one but
  // not fall below it.
  EXPECT_GE(ok("outer_size")["width"].get<long>(), ok("inner_size")["width"].get<long>());
  EXPECT_TRUE(ok("inner_position").contains("x"));
  EXPECT_EQ(ok("scale_factor"), scale);
  EXPECT_EQ(ok("title"), "Builtins main");
  // The label picks the window asked about, while the check judges the window that asks. The main
  // page may therefore read the game's title, though the game page may not read it itself.
  EXPECT_EQ(ok("title_of_game"), "Builtins game");
  // This text comes from the command and not from the access check: the call was allowed, but the
  // label matched no window.
  EXPECT_EQ(error("title_of_nobody"), "window.title: no window is labelled `nobody`");
  // These flags were read before the page toggled anything, so they describe the window as it was
  // built.
  EXPECT_EQ(ok("is_maximized"), false);
  EXPECT_EQ(ok("is_visible"), true);
  EXPECT_EQ(ok("is_decorated"), true);
  EXPECT_EQ(ok("is_resizable"), true);
  EXPECT_EQ(ok("is_fullscreen"), false);
  auto windows = ok("get_all_windows");
  // The order of the windows is not part of what is tested, so the labels are sorted first.
  std::sort(windows.begin(), windows.end());
  EXPECT_EQ(windows, Json({"main", "selvo-game"}));
  EXPECT_EQ(ok("activity_name"), nullptr);
  EXPECT_EQ(ok("scene_identifier"), nullptr);
  // Either value is right, as the theme depends on the desktop the test runs on.
  EXPECT_TRUE(ok("theme") == "light" || ok("theme") == "dark") << ok("theme");
  EXPECT_TRUE(ok("cursor_position").contains("x") && ok("cursor_position").contains("y"));

  // Monitors as GDK reports them.
  ASSERT_GT(truth.monitors, 0);
  // Fatal, because the next line takes element 0 of the list.
  ASSERT_EQ(ok("available_monitors").size(), static_cast<std::size_t>(truth.monitors));
  const Json first = ok("available_monitors")[0];
  // GDK's geometry is compared without conversion, which fits the scale factor of 1.0 expected
  // just below.
  EXPECT_EQ(first["size"], Json({{"width", truth.first_monitor.width}, {"height", truth.first_monitor.height}}));
  EXPECT_EQ(first["position"], Json({{"x", truth.first_monitor.x}, {"y", truth.first_monitor.y}}));
  EXPECT_EQ(first["scale_factor"], 1.0);
  EXPECT_TRUE(first.contains("work_area") && first.contains("name"));
  EXPECT_EQ(ok("current_monitor")["size"], first["size"]);
  EXPECT_EQ(ok("monitor_at_origin")["size"], first["size"]);
  // The point at x = -100000 lies on no monitor, and the answer to that is null, not an error.
  EXPECT_EQ(ok("monitor_far_away"), nullptr);
  // A display need not have a primary monitor, so null is accepted as well as a full description.
  EXPECT_TRUE(ok("primary_monitor").is_null() || ok("primary_monitor").contains("size"));

  // What the application is.
  EXPECT_EQ(ok("app_name"), "builtins-test");
  EXPECT_EQ(ok("app_version"), "2.3.4");
  EXPECT_EQ(ok("app_identifier"), "org.example.builtins");
  // The framework's own version, separate from the application's 2.3.4 set above.
  EXPECT_EQ(ok("app_framework_version"), "0.1.0");
  EXPECT_EQ(ok("app_bundle_type"), nullptr);
  EXPECT_EQ(ok("app_supports_multiple_windows"), true);
  // The answer is the handler number the page sent, 7, which it then passes as the id to
  // remove_listener.
  EXPECT_EQ(ok("register_listener"), 7);
  EXPECT_EQ(ok("remove_listener"), nullptr);

  // Paths.
  EXPECT_EQ(ok("app_data"), truth.data_dir + "/org.example.builtins/logs/today");
  // The parts make /a/b/../c, and the ".." takes "b" away again, leaving /a/c.
  EXPECT_EQ(ok("join"), "/a/c");
  // A wrongly typed argument is reported with both the argument's and the command's name.
  EXPECT_EQ(error("join_bad"), "invalid args `paths` for command `path.join`: expected an array of strings");
  EXPECT_EQ(ok("basename"), "b");

  // Webviews.
  EXPECT_EQ(ok("webviews").size(), 2u);
  EXPECT_EQ(ok("webview_size"), ok("inner_size"));  // the webview fills its window
  EXPECT_EQ(ok("webview_position"), Json({{"x", 0}, {"y", 0}}));
  EXPECT_EQ(error("devtools"), "webview.internal_toggle_devtools: developer tools are not enabled for this webview");
  // Null only says that the command raised no error; the next line confirms that the inspector is
  // open.
  EXPECT_EQ(ok("game_devtools"), nullptr);
  EXPECT_TRUE(truth.game_inspector_open);

  // Granted but not provided; not granted; granted without a handler.
  EXPECT_EQ(error("menu_append"), "menu.append: menus are not provided by this shell");
  EXPECT_EQ(error("tray_new"), "tray.new: the tray icon is not provided by this shell");
  // A refusal has a fixed text of its own, different from the two above, where the call passed the
  // check and the handler answered.
  EXPECT_EQ(error("set_size"), fw::refused_text("window.set_size"));
  EXPECT_EQ(error("close"), fw::refused_text("window.close"));
  EXPECT_EQ(error("pexa_devtools"), fw::not_found_text("pexa_devtools"));

  // Images and their resource ids.
  EXPECT_TRUE(ok("image_new").is_number_unsigned()) << r["image_new"];
  EXPECT_EQ(ok("image_size"), Json({{"width", 3}, {"height", 2}}));
  // All 24 bytes, four for each of 3x2 pixels, must come back unchanged and in the same order.
  EXPECT_EQ(ok("image_rgba"), Json({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
  EXPECT_EQ(ok("image_close"), nullptr);
  // The id is chosen at run time, so the expected messages are put together from the one the page
  // received.
  const std::string closed_id = ok("image_new").dump();
  EXPECT_EQ(error("image_size_closed"), "image.size: resource id " + closed_id + " is not an open image");
  // Closing twice is an error, not a silent success.
  EXPECT_EQ(error("image_close_again"), "resources.close: resource id " + closed_id + " is not open");
  // One pixel needs 4 bytes and the page sent 3, so the image is refused.
  EXPECT_EQ(error("image_new_short"), "image.new: rgba holds 3 bytes, not 4 for each of 1x1 pixels");
  EXPECT_EQ(ok("file_size"), Json({{"width", 3}, {"height", 2}}));
  // Read from `r` directly, because the page already took the value out of its {ok} wrapper before
  // cutting off the first four bytes.
  EXPECT_EQ(r["file_first_pixel"], Json({200, 100, 50, 255}));
  // Only the beginning is compared; the reason that follows may vary with the image loader and the
  // system.
  EXPECT_TRUE(error("file_missing").starts_with("image.from_path: cannot read an image from `" + png + ".missing`"))
      << error("file_missing");
  EXPECT_EQ(ok("bytes_size"), Json({{"width", 4}, {"height", 3}}));
  // The canvas was filled with opaque green, and PNG keeps colours without loss, so the match is
  // exact.
  EXPECT_EQ(r["bytes_first_pixel"], Json({0, 255, 0, 255}));
  EXPECT_TRUE(error("bytes_garbage").starts_with("image.from_bytes: the bytes are not an image")) << error("bytes_garbage");

  // The one window change a page may make.
  EXPECT_EQ(ok("toggle_on"), nullptr);
  // The toggle's own answer does not show that the window changed, so the page polled is_maximized
  // up to 200 times, 25 ms apart. False here means the state never arrived in that time.
  EXPECT_EQ(r["maximized_after_toggle"], true);
  EXPECT_EQ(r["unmaximized_after_second_toggle"], true);

  // A "selvo-game" window gets nothing, the shell's commands nor the framework's.
  const Json& game = pages["game"];
  // The game page could report these refusals only because "report" is let through ahead of the
  // check.
  EXPECT_EQ(game["tts_available"]["error"], fw::refused_text("tts_available"));
  EXPECT_EQ(game["listen"]["error"], fw::refused_text("event.listen"));
  EXPECT_EQ(game["title"]["error"], fw::refused_text("window.title"));
}

}  // namespace
