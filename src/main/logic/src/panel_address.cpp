#include "selvo/panel_address.hpp"

namespace selvo {

bool is_https_on_host_of(const fw::url::Url& address, const fw::url::Url& panel) {
  return address.scheme() == "https" && address.host().has_value() && panel.host().has_value() &&
         *address.host() == *panel.host();
}

std::expected<PanelTarget, PanelAddressError> panel_host_target(std::string_view url,
                                                                std::string_view default_panel_url) {
  auto panel = fw::url::parse(default_panel_url);
  if (!panel) return std::unexpected(PanelAddressError::NoPanelAddress);
  auto address = fw::url::parse(url);
  if (!address) return std::unexpected(PanelAddressError::BadAddress);
  if (!is_https_on_host_of(*address, *panel)) return std::unexpected(PanelAddressError::ForeignHost);
  return PanelTarget{std::move(*address), std::move(*panel)};
}

std::string open_window_error_text(PanelAddressError error) {
  switch (error) {
    case PanelAddressError::NoPanelAddress: return "selvo_open_window: no panel address";
    case PanelAddressError::BadAddress: return "selvo_open_window: bad address";
    case PanelAddressError::ForeignHost: break;
  }
  return "selvo_open_window: foreign host refused";
}

std::string open_app_window_error_text(PanelAddressError error) {
  switch (error) {
    case PanelAddressError::NoPanelAddress: return "selvo_open_app_window: no panel address";
    case PanelAddressError::BadAddress: return "bad address";
    case PanelAddressError::ForeignHost: break;
  }
  return "foreign host refused";
}

}  // namespace selvo
