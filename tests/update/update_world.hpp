#pragma once
// A small world for the self-update commands in a real window: a TLS page
// server on 127.0.0.1, one application run on the calling thread with the
// shell's dispatcher, and a driver thread that works the page.
#include <chrono>
#include <functional>
#include <string>

#include "fw/app.hpp"
#include "fw/window.hpp"

namespace updatetest {

// What the page got for one command call.
struct Answer {
  bool ok = false;
  fw::Json value;     // when ok
  std::string error;  // the rejection text otherwise
};

struct Page {
  fw::AppHandle app;
  fw::Window window;

  // Runs an async JavaScript function body in the page; it must return a string.
  fw::Result<std::string> js(const std::string& body,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // Calls a command through window.__DESKWEB__.core.invoke.
  Answer invoke(const std::string& command, const fw::Json& args = fw::Json::object()) const;
};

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
std::string tmpdir();
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace updatetest
