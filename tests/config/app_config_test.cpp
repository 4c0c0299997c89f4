/*
 * Compares the built-in application configuration with fixed values: identity, package data, the
 * embedded start page, the icons and the context put together from them. The parts are tested one
 * at a time first; the last test builds the whole fw::Context, looks at the parts again and sends
 * calls through its access check. Icon files must exist on disk, and the first of them is decoded
 * with gdk-pixbuf to compare it with the window icon's pixels.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "selvo/app_config.hpp"

namespace {

TEST(AppConfig, IdentityAndSwitches) {
  const selvo::AppConfig& config = selvo::app_config();
  EXPECT_EQ(config.product_name, "Selvo-tarnis");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "selvo.desktop.tarnis");
  EXPECT_TRUE(config.global_api_enabled);
  EXPECT_FALSE(config.freeze_prototype);
  EXPECT_FALSE(config.csp);
}

TEST(AppConfig, PackageInfo) {
  const fw::PackageInfo package = selvo::package_info();
  // product_name is dereferenced without a check here; the test above is the one that shows it has
  // a value.
  EXPECT_EQ(package.name, *selvo::app_config().product_name);
  EXPECT_EQ(package.version.to_string(), "1.0.0");
  EXPECT_EQ(package.version.major, 1u);
  EXPECT_EQ(package.version.minor, 0u);
  EXPECT_EQ(package.version.patch, 0u);
  EXPECT_EQ(package.version.pre, "");
  EXPECT_EQ(package.version.build, "");
  EXPECT_EQ(package.authors, "Selvo");
  // The dash is written as its three UTF-8 bytes. The blank after \x94 matters, because a hex
  // escape runs on for as long as hex digits follow.
  EXPECT_EQ(package.description, "Selvo desktop standalone \xE2\x80\x94 tarnis");
  EXPECT_EQ(package.build_name, "selvo_tarnis");
}

TEST(AppConfig, LocalFrontEndHoldsOnlyTheIndexPage) {
  const fw::EmbeddedAssets assets = selvo::embedded_assets();
  ASSERT_EQ(assets.all().size(), 1u);
  EXPECT_EQ(assets.all()[0].path, "/index.html");
  EXPECT_EQ(assets.all()[0].mime_type, "text/html");

  const auto page = assets.read("/index.html");
  ASSERT_TRUE(page);
  // Size after decompression. Editing the page changes this number here and in the context test
  // below.
  EXPECT_EQ(page->size(), 472u);
  EXPECT_TRUE(page->starts_with("<!doctype html>\n"));
  EXPECT_TRUE(page->ends_with("\n<html><body></body></html>\n"));
  EXPECT_LT(assets.all()[0].brotli.size(), page->size());  // stored compressed
  // Lookup is by exact path: no index page for "/", no added or dropped slash, no change of case.
  for (std::string_view other : {"/", "", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML"})
    EXPECT_FALSE(assets.find(other)) << other;
}

TEST(AppConfig, BundleIconsInOrder) {
  const auto icons = selvo::app_config().bundle_icons;
  // The order is relied on elsewhere: the window icon test opens entry 0 as the 32-pixel PNG, and
  // the context test expects the .ico last.
  const char* names[] = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
  ASSERT_EQ(icons.size(), std::size(names));
  for (std::size_t i = 0; i < icons.size(); ++i) {
    const std::filesystem::path path(icons[i]);
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_TRUE(icons[i].ends_with(std::string("desktop-icons/") + names[i])) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  }
}

TEST(AppConfig, WindowIconIsThePixelsOfThe32pxPng) {
  const fw::Icon icon = selvo::default_window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 32 × 32 pixels of 4 bytes.
  ASSERT_EQ(icon.rgba.size(), 4096u);

  // Both autoptr variables free their object when the test returns, also when a fatal check leaves
  // it early.
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) png = gdk_pixbuf_new_from_file(std::string(selvo::app_config().bundle_icons[0]).c_str(), &error);
  ASSERT_TRUE(png) << error->message;
  ASSERT_EQ(gdk_pixbuf_get_n_channels(png), 4);
  // Rows in the pixbuf may be padded, so its own stride steps through them, while the icon is
  // packed at 32 × 4 = 128 bytes a row.
  const int stride = gdk_pixbuf_get_rowstride(png);
  const guint8* pixels = gdk_pixbuf_read_pixels(png);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32 * 4; ++x)
      ASSERT_EQ(icon.rgba[y * 128 + x], pixels[y * stride + x]) << "row " << y << " byte " << x;
  // Not a blank image: the mark has both opaque and transparent pixels.
  bool opaque = false, clear = false;
  // Starts at the alpha byte of the first pixel and moves on by one pixel of four bytes.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
    opaque |= icon.rgba[i] == 255;
    clear |= icon.rgba[i] == 0;
  }
  EXPECT_TRUE(opaque && clear);
}

TEST(AppConfig, ContextCarriesEverything) {
  const selvo::Settings settings = selvo::Settings::for_hosts("app.selvo.example", "www.selvo.example", "selvo.example");
  const fw::Context context = selvo::build_context_on_big_stack(settings);
  EXPECT_EQ(context.product_name, "Selvo-tarnis");
  EXPECT_EQ(context.version, "1.0.0");
  EXPECT_EQ(context.identifier, "selvo.desktop.tarnis");
  EXPECT_EQ(context.package.name, "Selvo-tarnis");
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
  EXPECT_EQ(context.assets.read("/index.html")->size(), 472u);
  EXPECT_TRUE(context.global_api_enabled);
  EXPECT_FALSE(context.freeze_prototype);
  EXPECT_FALSE(context.csp);
  ASSERT_EQ(context.bundle_icons.size(), 5u);
  EXPECT_TRUE(context.bundle_icons.back().ends_with("desktop-icons/icon.ico"));

  // Fatal, because the calls below need a check to be there.
  ASSERT_TRUE(context.access);
  const fw::CallOrigin panel{false, settings.default_panel_url()};
  const fw::CallOrigin elsewhere{false, "https://other.example/"};
  EXPECT_TRUE(context.access({"tts_speak", "main", "main", panel}));
  EXPECT_FALSE(context.access({"tts_speak", "main", "main", elsewhere}));
  // Right page, wrong window: the address alone is not enough.
  EXPECT_FALSE(context.access({"tts_speak", "selvo-game", "selvo-game", panel}));
}

}  // namespace
