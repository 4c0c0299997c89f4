#pragma once
// The one command handler of the shell: the page's commands by name.
#include "fw/app.hpp"
#include "fw/command.hpp"
#include "selvo/settings.hpp"

namespace selvo {

// True when `call.command()` is one of the shell's commands: the call has
// been answered, or a task that answers it has been started. False leaves
// the call untouched for the framework's not-found answer.
bool dispatch_command(const Settings& settings, fw::CommandCall call);

// dispatch_command bound to the settings, for fw::Builder::invoke_handler.
fw::CommandHandler make_command_handler(Settings settings);

}  // namespace selvo
