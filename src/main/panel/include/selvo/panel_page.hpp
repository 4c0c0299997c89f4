#pragma once
// Tells the panel's own page from any other caller of a command.
#include <string_view>

#include "fw/command.hpp"
#include "selvo/settings.hpp"

namespace selvo {

// The rule itself: label "main", scheme https and the panel's host (byte for
// byte, as the URL parser normalises it). Port, user, path, query and
// fragment are free.
bool is_panel_address(const Settings& settings, std::string_view webview_label, std::string_view current_url);

// The rule applied to the calling webview and the address it shows now (not
// the origin the access check saw).
bool is_panel_page(const Settings& settings, const fw::CommandCall& call);

}  // namespace selvo
