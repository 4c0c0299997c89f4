/*
 * Serves a demo page and a dummy installer script from one page handler. For the page, the
 * request's Cookie header decides the signed-in state, and the HTML template is copied and filled
 * in for that request. The handler holds its own panel data and changes none of it between
 * requests.
 */
#include "standin/demo_panel.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace standin {

namespace detail {
extern const char kDemoPanelHtml[];
}

namespace {

// A shell script saved as an AppImage: the shell makes it executable and
// starts it; it only leaves a note that it ran.
std::string installer_script() {
  return std::string("#!/bin/sh\n"
                     "# The demo's stand-in installer: it installs nothing and notes that it ran.\n"
                     "printf 'ran %s\\n' \"$0\" > \"${TMPDIR:-/tmp}/") +
         kDemoInstallerNote + "\"\n";
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  // The search resumes after the inserted value, so a value that contains the placeholder is not
  // expanded again. The placeholder must not be empty, or the matches would never run out.
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool has_session_cookie(const std::string& cookie_header) {
  std::string_view rest = cookie_header;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string_view pair = trimmed(rest.substr(0, end));
    // The name with its equals sign is 14 characters and the value needs at least one: in "a=1;
    // selvo_session=x" the second pair has 15 and counts.
    if (pair.starts_with("selvo_session=") && pair.size() > sizeof "selvo_session=" - 1) return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

std::string render_demo_panel(const DemoPanel& panel, bool signed_in) {
  std::string page = detail::kDemoPanelHtml;
  replace_all(page, "{{SIGNED_IN}}", signed_in ? "true" : "false");
  replace_all(page, "{{STATE_TEXT}}", signed_in ? "Signed in" : "Not signed in");
  // Step names go into a script: keep "<" out of it whatever they hold.
  std::string steps = nlohmann::json(panel.autorun).dump();
  replace_all(steps, "<", "\\u003c");
  // Filled in last, so a step name that spells one of the other placeholders stays as it is.
  replace_all(page, "{{AUTORUN}}", steps);
  return page;
}

void serve_demo_panel(Server& server, DemoPanel panel) {
  server.set_page_handler([panel = std::move(panel)](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/app/tarnis") {
      const bool signed_in = has_session_cookie(request.get_header_value("Cookie"));
      // The same path gives different pages with and without the cookie, so no copy may be stored.
      response.set_header("Cache-Control", "no-store");
      response.set_content(render_demo_panel(panel, signed_in), "text/html; charset=utf-8");
      return true;
    }
    if (request.path == "/demo/installer") {
      response.set_content(installer_script(), "application/octet-stream");
      return true;
    }
    return false;
  });
}

}  // namespace standin
