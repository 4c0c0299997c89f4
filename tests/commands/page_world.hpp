#pragma once
// A small world for in-window command tests: a TLS page server on 127.0.0.1,
// the application running on the main thread, and helpers that call
// commands from a window's page through the real channel.
#include <memory>
#include <optional>
#include <string>

#include "fw/app.hpp"
#include "fw/window.hpp"
#include "selvo/settings.hpp"
#include "support/page_calls.hpp"
#include "support/wait.hpp"

namespace cmdtest {

using support::Answer;
using support::invoke;
using support::run_js;
using support::wait_until;

// Everything a scenario needs; valid while the application runs.
struct World {
  int port = 0;                    // the TLS page server
  int http_port = 0;               // the same pages over plain http
  std::string path_for_app;        // PATH while the application runs (set before the run)
  selvo::Settings settings;        // app host "localhost:<port>"
  std::string panel_url;           // settings.default_panel_url()
  std::string other_host_url;      // same server reached as 127.0.0.1
  std::string mover_url;           // at 127.0.0.1: a frame page that sets top.location to its query `to`
  std::string tmp;                 // the test world's TMPDIR
  std::shared_ptr<fw::AppHandle> app;
  std::string page(const std::string& path) const;  // https://localhost:<port><path>
};

World& world();

// Waits until the window's page shows `url_prefix` (empty: any) with the
// framework's page object in place.
bool wait_page_ready(const fw::Window& window, const std::string& url_prefix = {});

std::optional<fw::Window> main_window();

// Runs gtest (with `filter` unless one is given) on a driver thread while
// the application runs on this thread with one window "main" on the panel
// page. Returns gtest's exit code.
int run_tests_in_app(int argc, char** argv, const std::string& filter);

}  // namespace cmdtest
