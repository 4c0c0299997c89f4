#pragma once
// The framework's own commands, named "<area>.<command>" (areas: app, event,
// image, menu, path, resources, tray, webview, window). They pass the same
// access check as the application's commands.
#include <functional>
#include <string>
#include <string_view>

#include "fw/command.hpp"

namespace fw::detail {

using BuiltinCommand = std::function<void(CommandCall)>;

// Adds (or replaces) a framework command. Safe from any thread.
void register_builtin(std::string name, BuiltinCommand command);
// The command registered under exactly `name`, or an empty function.
BuiltinCommand find_builtin(std::string_view name);

// Registers the framework's own commands once per process.
void register_core_builtins();
void register_event_builtins();

}  // namespace fw::detail
