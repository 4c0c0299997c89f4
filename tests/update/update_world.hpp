#pragma once
// A small world for the self-update commands in a real window: a TLS page
// server on 127.0.0.1, one application run on the calling thread with the
// shell's dispatcher, and a driver thread that works the page.
#include <chrono>
#include <functional>
#include <string>

#include "fw/app.hpp"
#include "fw/window.hpp"
#include "support/files.hpp"
#include "support/page_calls.hpp"
#include "support/wait.hpp"

namespace updatetest {

using support::Answer;
using support::read_file;
using support::wait_until;
using support::write_file;

struct Page {
  fw::AppHandle app;
  fw::Window window;

  // Runs an async JavaScript function body in the page; it must return a string.
  fw::Result<std::string> js(const std::string& body,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // Calls a command through window.__DESKWEB__.core.invoke.
  Answer invoke(const std::string& command, const fw::Json& args = fw::Json::object()) const;
};

// Opens a further panel window `label` from `opener`'s page (selvo_open_window
// on the address `opener` shows) and answers it once its page API is ready.
fw::Result<Page> open_panel_window(const Page& opener, const std::string& label);

// Which thread ends the run once the scenario has returned.
enum class Ending { DriverExits, AppEndsItself };

// Runs one application with a window "main" on a test page served over TLS;
// `scenario` runs on a driver thread once the page and its page API are
// ready. With DriverExits the driver then asks the app to exit with 0; with
// AppEndsItself the app is expected to end on its own (a watchdog ends it
// with 1 after `limit`). Answers run_return's result.
fw::Result<int> run_app(const std::function<void(Page&)>& scenario, Ending ending = Ending::DriverExits,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

// The test world's temporary directory.
inline std::string tmpdir() { return support::tmp_dir().string(); }

}  // namespace updatetest
