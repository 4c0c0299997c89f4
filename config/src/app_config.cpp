#include "selvo/app_config.hpp"

#include "fatal.hpp"
#include "generated.hpp"
#include "selvo/access_table.hpp"

namespace selvo {

const AppConfig& app_config() {
  static const AppConfig config{
      .product_name = "Selvo-tarnis",
      .version = "1.0.0",
      .identifier = "selvo.desktop.tarnis",
      .frontend_dist = "../dist-stub",
      .global_api_enabled = true,
      .freeze_prototype = false,
      .csp = std::nullopt,
      .bundle_icons = generated::bundle_icons,
  };
  return config;
}

fw::PackageInfo package_info() {
  const AppConfig& config = app_config();
  // A fixed text; a failed parse means the program was built wrong.
  auto version = fw::parse_semver(*config.version);
  if (!version) detail::fatal("invalid application version text");
  return {
      .name = std::string(*config.product_name),
      .version = std::move(*version),
      .authors = "Selvo",
      .description = "Selvo desktop standalone \u2014 tarnis",
      .build_name = "selvo_tarnis",
  };
}

fw::Icon default_window_icon() {
  return {32, 32, {generated::window_icon_rgba, generated::window_icon_rgba_size}};
}

fw::EmbeddedAssets embedded_assets() {
  return fw::EmbeddedAssets({{
      .path = "/index.html",
      .brotli = {generated::index_html_br, generated::index_html_br_size},
      .mime_type = "text/html",
  }});
}

fw::Context build_context(const Settings& settings) {
  const AppConfig& config = app_config();
  fw::Context context;
  if (config.product_name) context.product_name = std::string(*config.product_name);
  if (config.version) context.version = std::string(*config.version);
  context.identifier = std::string(config.identifier);
  context.package = package_info();
  context.default_window_icon = default_window_icon();
  context.assets = embedded_assets();
  context.global_api_enabled = config.global_api_enabled;
  context.freeze_prototype = config.freeze_prototype;
  if (config.csp) context.csp = std::string(*config.csp);
  context.bundle_icons.assign(config.bundle_icons.begin(), config.bundle_icons.end());
  context.access = make_access_check(settings);
  return context;
}

}  // namespace selvo
