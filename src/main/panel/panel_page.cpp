#include "selvo/panel_page.hpp"

#include "fw/url.hpp"
#include "selvo/panel_address.hpp"

namespace selvo {

bool is_panel_address(const Settings& settings, std::string_view webview_label, std::string_view current_url) {
  if (webview_label != "main") return false;
  const auto panel = fw::url::parse(settings.default_panel_url());
  if (!panel) return false;
  const auto page = fw::url::parse(current_url);
  return page && is_https_on_host_of(*page, *panel);
}

bool is_panel_page(const Settings& settings, const fw::CommandCall& call) {
  const auto window = call.window();
  if (!window) return false;
  const auto current = window->url();
  if (!current) return false;
  return is_panel_address(settings, call.webview_label(), *current);
}

}  // namespace selvo
