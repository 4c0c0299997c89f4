#pragma once
// Calls into a window's page from a thread other than the GUI thread.
#include <chrono>
#include <string>

#include "fw/command.hpp"
#include "fw/window.hpp"

namespace support {

// Runs an async JavaScript function body in the window's page; its value
// must be a string. An error text when the page could not run it in time.
fw::Result<std::string> run_js(const fw::Window& window, const std::string& body,
                               std::chrono::milliseconds limit = std::chrono::seconds(20));

// What the page got for one command call.
struct Answer {
  bool ok = false;
  fw::Json value;     // when ok
  std::string error;  // the rejection as String(error) otherwise
};

// Calls a command through the page's window.__DESKWEB__.core.invoke and waits for its answer.
Answer invoke(const fw::Window& window, const std::string& command, const fw::Json& args = fw::Json::object());

}  // namespace support
