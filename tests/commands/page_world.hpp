#pragma once
// A small world for in-window command tests: a TLS page server on 127.0.0.1,
// the application running on the main thread, and helpers that call
// commands from a window's page through the real channel.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "fw/app.hpp"
#include "fw/window.hpp"
#include "selvo/settings.hpp"

namespace cmdtest {

// The answer a page got for one command call.
struct Answer {
  bool ok = false;
  fw::Json value;      // when ok
  std::string error;   // the rejection text otherwise
};

// Everything a scenario needs; valid while the application runs.
struct World {
  int port = 0;                    // the TLS page server
  int http_port = 0;               // the same pages over plain http
  std::string path_for_app;        // PATH while the application runs (set before the run)
  selvo::Settings settings;        // app host "localhost:<port>"
  std::string panel_url;           // settings.default_panel_url()
  std::string other_host_url;      // same server reached as 127.0.0.1
  std::string tmp;                 // the test world's TMPDIR
  std::shared_ptr<fw::AppHandle> app;
  std::string page(const std::string& path) const;  // https://localhost:<port><path>
};

World& world();

// Polls `done` until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15));

// Runs an async JavaScript function body in the window's page; its value
// must be a string. An error text when the page could not run it.
fw::Result<std::string> run_js(const fw::Window& window, const std::string& body);

// Waits until the window's page shows `url_prefix` (empty: any) with the
// framework's page object in place.
bool wait_page_ready(const fw::Window& window, const std::string& url_prefix = {});

// Calls a command from the window's page and waits for its answer.
Answer invoke(const fw::Window& window, const std::string& command, const fw::Json& args = fw::Json::object());

std::optional<fw::Window> main_window();

// Runs gtest (with `filter` unless one is given) on a driver thread while
// the application runs on this thread with one window "main" on the panel
// page. Returns gtest's exit code.
int run_tests_in_app(int argc, char** argv, const std::string& filter);

}  // namespace cmdtest
