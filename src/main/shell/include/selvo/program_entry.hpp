#pragma once
// The program's entry: sign-in switches, WebKit environment, start address,
// title, then the framework's event loop.
#include <string>
#include <vector>

#include "selvo/settings.hpp"

namespace selvo {

// The whole command line, the program's name first. Arguments keep their
// bytes as given: one that is not UTF-8 can never equal a switch and is
// never accepted as the start address.
std::vector<std::string> command_line(int argc, char** argv);

// Runs the shell; ends the process (a switch's status, the application's
// exit code, or a fatal error) and never returns.
[[noreturn]] void run_program(const std::vector<std::string>& args, const Settings& settings);

}  // namespace selvo
