#include "selvo/update_commands.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "selvo/fatal.hpp"
#include "selvo/process.hpp"
#include "selvo/update_files.hpp"
#include "selvo/update_rules.hpp"
#include "selvo/update_slot.hpp"

namespace selvo {
namespace {

fw::Result<std::shared_ptr<UpdateSlot>> update_slot(const fw::CommandCall& call) {
  auto slot = call.app().state<UpdateSlot>();
  if (!slot) return fw::fail("update state is not registered");
  return slot;
}

// A window's download goes with the window, so that a later window under the
// same label starts with none. Called once per webview download, on the GUI
// thread where the window is destroyed too.
void forget_when_closed(const fw::CommandCall& call, const std::shared_ptr<UpdateSlot>& slot) {
  auto window = call.window();
  if (!window) return;
  window->on_window_event([slot = std::weak_ptr(slot), webview = call.webview_label()](const fw::WindowEvent& event) {
    if (event.kind != fw::WindowEvent::Kind::Destroyed) return;
    if (auto alive = slot.lock()) {
      if (auto locked = alive->lock()) locked->forget(webview);
    }
  });
}

std::string download_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return update_folder_path(tmpdir ? std::optional<std::string_view>(tmpdir) : std::nullopt);
}

fw::Result<fw::Json> begin(const fw::CommandCall& call) {
  auto filename = call.required_string("filename");
  if (!filename) return fw::fail(filename.error());
  auto total = call.optional_u64("total");
  if (!total) return fw::fail(total.error());
  auto slot = update_slot(call);
  if (!slot) return fw::fail(slot.error());

  auto name = sanitize_installer_name(*filename);
  if (!name) return fw::fail(name.error());
  auto path = prepare_download_file(download_folder(), *name);
  if (!path) return fw::fail(path.error());

  const std::string& webview = call.webview_label();
  bool first_of_webview = false;
  {
    auto locked = (*slot)->lock();
    if (!locked) return fw::fail(locked.error());
    first_of_webview = locked->download(webview) == nullptr;
    // The webview's earlier download's file stays on disk; only the slot forgets it.
    locked->replace(webview, UpdateDownload{.path = *path, .total = total->value_or(0), .received = 0});
  }
  if (first_of_webview) forget_when_closed(call, *slot);
  return fw::Json(*path);
}

// The piece's bytes: those the channel has already decoded (a long text in
// canonical base64, where every decoding rule agrees), or `data` decoded here.
fw::Result<std::string_view> chunk_bytes(const fw::CommandCall& call, std::string& decoded) {
  if (auto bytes = call.decoded_base64("data")) return *bytes;
  auto data = call.required_string_view("data");
  if (!data) return fw::fail(data.error());
  auto bytes = decode_base64(*data);
  if (!bytes) return fw::fail(bytes.error());
  decoded = std::move(*bytes);
  return std::string_view(decoded);
}

fw::Result<fw::Json> chunk(const fw::CommandCall& call) {
  // Decoding is the slow part; keep it outside the lock.
  std::string decoded;
  auto bytes = chunk_bytes(call, decoded);
  if (!bytes) return fw::fail(bytes.error());
  auto slot = update_slot(call);
  if (!slot) return fw::fail(slot.error());

  UpdateProgress progress;
  {
    auto locked = (*slot)->lock();
    if (!locked) return fw::fail(locked.error());
    UpdateDownload* download = locked->download(call.webview_label());
    if (!download) return fw::fail("no download in progress");
    if (auto appended = append_chunk(download->path, *bytes); !appended) return fw::fail(appended.error());
    download->received += bytes->size();
    progress.received = download->received;
    progress.total = download->total;
  }
  progress.percent = update_percent(progress.received, progress.total);
  (void)emit_update_progress(call.app(), progress);  // progress is best effort
  return fw::Json(progress.received);
}

fw::Result<fw::Json> install(const fw::CommandCall& call) {
  auto slot = update_slot(call);
  if (!slot) return fw::fail(slot.error());

  UpdateDownload download;
  {
    auto locked = (*slot)->lock();
    if (!locked) return fw::fail(locked.error());
    const UpdateDownload* own = locked->download(call.webview_label());
    if (!own) return fw::fail("no download in progress");
    download = *own;  // the slot keeps it: an install can be repeated
  }
  if (auto ready = check_installer_file(download.path, download.received, download.total); !ready)
    return fw::fail(ready.error());

  const InstallerLaunch plan = installer_launch_plan(download.path);
  if (plan.make_executable) make_installer_executable(download.path);
  if (auto started = spawn_detached(plan.argv, ChildOutput::Discard); !started)
    return fw::fail("Failed to start installer: " + started.error());

  try {
    std::thread(exit_after_installer, call.app()).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("cannot start the exit thread: ") + e.what());
  }
  return fw::Json(download.path);
}

}  // namespace

void update_begin_command(const fw::CommandCall& call) { call.answer(begin(call)); }
void update_chunk_command(const fw::CommandCall& call) { call.answer(chunk(call)); }
void update_install_command(const fw::CommandCall& call) { call.answer(install(call)); }

}  // namespace selvo
