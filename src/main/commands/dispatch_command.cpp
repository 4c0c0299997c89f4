#include "selvo/dispatch_command.hpp"

#include <memory>
#include <string_view>

#include "command_bodies.hpp"
#include "selvo/signin_app.hpp"
#include "selvo/update_commands.hpp"

namespace selvo {

namespace {

// Async bodies run as a task on the runtime that owns the call. The sign-in
// bodies start that task themselves, so the dispatcher hands them the call
// at once instead of adding a second hop.
enum class Runs { Inline, Async, OwnTask };

using Body = void (*)(const Settings&, fw::CommandCall&);

struct Entry {
  std::string_view name;
  Runs runs;
  Body body;
};

// Exact, case-sensitive names; nothing else reaches a body.
constexpr Entry kCommands[] = {
    {"tts_available", Runs::Inline, [](const Settings&, fw::CommandCall& c) { tts_available_command(c); }},
    {"tts_speak", Runs::Inline, [](const Settings&, fw::CommandCall& c) { tts_speak_command(c); }},
    {"tts_stop", Runs::Inline, [](const Settings&, fw::CommandCall& c) { tts_stop_command(c); }},
    {"selvo_gate_open", Runs::Inline, [](const Settings& s, fw::CommandCall& c) { gate_command(s, c); }},
    {"selvo_gate_show", Runs::Inline, [](const Settings& s, fw::CommandCall& c) { gate_command(s, c); }},
    {"selvo_app_ready", Runs::Inline, [](const Settings& s, fw::CommandCall& c) { app_ready_command(s, c); }},
    {"selvo_window_ctl", Runs::Async, [](const Settings&, fw::CommandCall& c) { window_ctl_command(c); }},
    {"selvo_open_window", Runs::Async, [](const Settings& s, fw::CommandCall& c) { open_window_command(s, c); }},
    {"selvo_open_app_window", Runs::Inline,
     [](const Settings& s, fw::CommandCall& c) { open_app_window_command(s, c); }},
    {"selvo_update_begin", Runs::Inline, [](const Settings&, fw::CommandCall& c) { update_begin_command(c); }},
    {"selvo_update_chunk", Runs::Inline, [](const Settings&, fw::CommandCall& c) { update_chunk_command(c); }},
    {"selvo_update_install", Runs::Inline, [](const Settings&, fw::CommandCall& c) { update_install_command(c); }},
    {"selvo_signin_state", Runs::Inline,
     [](const Settings& s, fw::CommandCall& c) { signin_app::signin_state_command(s, std::move(c)); }},
    {"selvo_signin_mint", Runs::OwnTask,
     [](const Settings& s, fw::CommandCall& c) { signin_app::signin_mint_command(s, std::move(c)); }},
    {"selvo_signin_share", Runs::OwnTask,
     [](const Settings& s, fw::CommandCall& c) { signin_app::signin_share_command(s, std::move(c)); }},
    {"selvo_signin_forget", Runs::OwnTask,
     [](const Settings& s, fw::CommandCall& c) { signin_app::signin_forget_command(s, std::move(c)); }},
    {"selvo_signin_forget_here", Runs::OwnTask,
     [](const Settings& s, fw::CommandCall& c) { signin_app::signin_forget_here_command(s, std::move(c)); }},
};

const Entry* find_command(std::string_view name) {
  for (const auto& entry : kCommands)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

bool dispatch_command(const Settings& settings, fw::CommandCall call) {
  const Entry* entry = find_command(call.command());
  if (!entry) return false;
  if (entry->runs != Runs::Async) {
    entry->body(settings, call);
    return true;
  }
  // The task owns the call and its own copy of the settings; nobody waits for it.
  auto& runtime = call.app().runtime();
  runtime.spawn([settings, body = entry->body, call = std::move(call)]() mutable { body(settings, call); });
  return true;
}

fw::CommandHandler make_command_handler(Settings settings) {
  auto shared = std::make_shared<const Settings>(std::move(settings));
  return [shared](fw::CommandCall call) { return dispatch_command(*shared, std::move(call)); };
}

}  // namespace selvo
