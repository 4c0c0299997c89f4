#pragma once
// Bodies of the shell's own commands, one group per file. Each takes its
// arguments from the call and answers it exactly once.
#include "fw/command.hpp"
#include "selvo/settings.hpp"

namespace selvo {

// speech_commands.cpp
void tts_available_command(const fw::CommandCall& call);
void tts_speak_command(const fw::CommandCall& call);
void tts_stop_command(const fw::CommandCall& call);

// gate_commands.cpp
void gate_command(const Settings& settings, const fw::CommandCall& call);
void app_ready_command(const Settings& settings, const fw::CommandCall& call);

// window_ctl_command.cpp (runs on a runtime worker)
void window_ctl_command(const fw::CommandCall& call);

// open_window_command.cpp (runs on a runtime worker)
void open_window_command(const Settings& settings, const fw::CommandCall& call);

// open_app_window_command.cpp
void open_app_window_command(const Settings& settings, const fw::CommandCall& call);

}  // namespace selvo
