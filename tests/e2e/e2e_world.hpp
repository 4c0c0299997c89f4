#pragma once
// The pieces of the end-to-end scenarios: the shell as child processes in
// their own process groups, the stand-in on its fixed port, a recording
// spd-say, the shared record in the test world's keyring and screenshots.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "signin/record.hpp"
#include "standin/server.hpp"
#include "support/files.hpp"

namespace e2e {

// One stand-in for the whole run, on the fixed port with the certificate the
// shell was built to trust. Test runs of other build trees on this machine
// wait for it (a lock file named after the port); throws with a clear text
// when the port stays taken.
standin::Server& standin_server();
// The page reports (POST /demo/report bodies, JSON objects) received so far.
std::vector<nlohmann::json> page_reports(const standin::Server& server);

// A program started in its own process group with its output in files. On
// destruction whatever still runs in that group is ended and reaped (this
// process adopts orphaned descendants), so a failing test leaves no process
// behind.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& name);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status, or nothing when it is still running after `limit` (or
  // ended by a signal).
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  std::string out() const { return support::read_file(out_path_); }
  std::string err() const { return support::read_file(err_path_); }
  // Ends the whole group: SIGTERM, then SIGKILL after a grace period.
  void stop();

 private:
  bool reap(bool block);
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_path_, err_path_;
};

// Whether every process this one started, and every orphan it adopted, has
// ended and been reaped (it reaps what has ended meanwhile).
bool no_process_left();

// The environment of this process with `bin` first on PATH.
std::vector<std::string> environment_with_path_first(const std::filesystem::path& bin);

// An spd-say that only appends its arguments (NUL-separated, one call per
// line) to `record`; written into `bin`.
void write_recording_speech(const std::filesystem::path& bin, const std::filesystem::path& record);
std::vector<std::vector<std::string>> speech_calls(const std::filesystem::path& record);

// The shared record in the keyring, through the shared sign-in library as
// every application of the platform reads and writes it.
void store_shared_record(const std::string& user_id, const std::string& refresh_token);
std::optional<signin::SharedRecord> stored_shared_record();
void delete_shared_record();
// Whether any item with the record's names exists (valid or not), asked of
// the keyring with secret-tool.
bool keyring_has_record_item();

// Saves the whole test display as PNG with imagemagick's import.
bool screenshot(const std::filesystem::path& png);
// How many distinct colours the PNG holds (0 when it cannot be read).
size_t distinct_colours(const std::filesystem::path& png);

}  // namespace e2e
