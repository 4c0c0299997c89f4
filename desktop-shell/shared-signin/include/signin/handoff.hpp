#pragma once

// The platform's hand-off address that turns a ticket into a page session.

#include <string>
#include <string_view>

namespace signin {

// Keeps A-Z a-z 0-9 - . _ ~; every other byte becomes %XX (upper-case hex).
std::string pct_encode(std::string_view text);

// A same-origin path (with query and fragment) from any address: always
// begins with "/" and never with "//".
std::string sanitize_next(std::string_view address);

// "<origin>/api/sso/session?ticket=<ticket>&next=<next>", both encoded.
std::string session_url(std::string_view app_host_origin, std::string_view ticket, std::string_view next);

}  // namespace signin
