#pragma once
// Self-update: the page streams an installer to the shell, which stores it
// in the user's private update folder, starts it and then ends the app.
// Each webview streams its own download: chunks and install act on the one
// that the calling webview began, which goes when its window closes.
#include <cstdint>

#include "fw/app.hpp"
#include "fw/command.hpp"

namespace selvo {

// selvo_update_begin {filename, total?} -> the prepared file's path
void update_begin_command(const fw::CommandCall& call);
// selvo_update_chunk {data: base64} -> bytes received so far
void update_chunk_command(const fw::CommandCall& call);
// selvo_update_install {} -> the started installer's path
void update_install_command(const fw::CommandCall& call);

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;  // -1 when no total was announced
};

inline constexpr const char* kUpdateProgressEvent = "selvo://update-progress";

// Sends "selvo://update-progress" to every page of the app.
fw::Status emit_update_progress(const fw::AppHandle& app, const UpdateProgress& progress);

// Body of the thread started after an installer: waits a moment, then ends
// the app with 0 (the process itself when the app can no longer be asked).
void exit_after_installer(fw::AppHandle app);

}  // namespace selvo
