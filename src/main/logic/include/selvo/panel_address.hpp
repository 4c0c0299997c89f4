#pragma once
// Whether an address lies on the panel's own host, for the commands that open
// further panel windows or processes.
#include <expected>
#include <string>
#include <string_view>

#include "fw/url.hpp"

namespace selvo {

// True when `address` has the scheme "https" and a host equal, byte for byte,
// to the (present) host of `panel`, both as the parser normalises them.
// Port, user information, path, query and fragment are free.
bool is_https_on_host_of(const fw::url::Url& address, const fw::url::Url& panel);

enum class PanelAddressError { NoPanelAddress, BadAddress, ForeignHost };

struct PanelTarget {
  fw::url::Url address;  // the accepted address, parsed
  fw::url::Url panel;    // the parsed panel address
};

// Checks in this order: the panel address parses, `url` parses, `url` is an
// https address on the panel's host.
std::expected<PanelTarget, PanelAddressError> panel_host_target(std::string_view url,
                                                                std::string_view default_panel_url);

// The error texts of the two commands.
std::string open_window_error_text(PanelAddressError error);
std::string open_app_window_error_text(PanelAddressError error);

}  // namespace selvo
