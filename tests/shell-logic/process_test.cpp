#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "selvo/process.hpp"
#include "support/files.hpp"
#include "support/wait.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using support::read_file;
using support::TempDir;
using support::wait_until;

// Gone from /proc: the child has ended and been reaped (a zombie keeps its entry).
bool reaped(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const auto paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// A stand-in program that records its arguments, one per line, and where its
// standard output went; the record appears complete or not at all.
class Recorder {
 public:
  Recorder() : script_(tmp_ / "recorder"), record_(tmp_ / "record") {
    std::ofstream(script_) << "#!/bin/sh\n"
                              "out=$(readlink /proc/$$/fd/1)\n"
                              "{ echo \"$out\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \""
                           << record_ << ".part\"\n"
                              "mv \"" << record_ << ".part\" \"" << record_ << "\"\n";
    ::chmod(script_.c_str(), 0755);
  }
  const std::string& program() const { return script_; }
  std::string wait_for_record() {
    EXPECT_TRUE(wait_until([&] { return fs::exists(record_); }, 10s)) << "no record";
    return read_file(record_);
  }

 private:
  TempDir tmp_;
  std::string script_, record_;
};

TEST(FindProgramWithWhich, ExitStatusOfWhichDecides) {
  EXPECT_TRUE(selvo::find_program_with_which("sh"));
  EXPECT_FALSE(selvo::find_program_with_which("selvo-no-such-program"));
  EXPECT_FALSE(selvo::find_program_with_which("selvo-no-such-program; exit 0"));  // no shell in between
}

TEST(SpawnDetached, PassesArgumentsVerbatimAndDiscardsOutput) {
  Recorder recorder;
  const std::vector<std::string> argv{recorder.program(), "-r", "25", "--", "a b; echo $HOME", "\u0633\u0644\u0627\u0645"};
  auto pid = selvo::spawn_detached(argv, selvo::ChildOutput::Discard);
  ASSERT_TRUE(pid.has_value()) << pid.error();
  EXPECT_EQ(recorder.wait_for_record(), "/dev/null\n-r\n25\n--\na b; echo $HOME\n\u0633\u0644\u0627\u0645\n");
}

TEST(SpawnDetached, CanInheritOutput) {
  Recorder recorder;
  auto pid = selvo::spawn_detached({recorder.program()}, selvo::ChildOutput::Inherit);
  ASSERT_TRUE(pid.has_value()) << pid.error();
  EXPECT_EQ(recorder.wait_for_record(), fs::read_symlink("/proc/self/fd/1").string() + "\n");
}

TEST(SpawnDetached, LeavesNoZombie) {
  auto pid = selvo::spawn_detached({"true"}, selvo::ChildOutput::Discard);
  ASSERT_TRUE(pid.has_value()) << pid.error();
  EXPECT_TRUE(wait_until([&] { return reaped(*pid); }, 10s)) << "state " << process_state(*pid);
}

TEST(SpawnDetached, ReportsTheSystemErrorWhenNothingStarts) {
  auto pid = selvo::spawn_detached({"/nonexistent/selvo-installer"}, selvo::ChildOutput::Discard);
  ASSERT_FALSE(pid.has_value());
  EXPECT_EQ(pid.error(), std::strerror(ENOENT));
  EXPECT_FALSE(selvo::spawn_detached({}, selvo::ChildOutput::Discard).has_value());
}

TEST(RunAndWaitBounded, ReturnsTheStatusOfAQuickChild) {
  auto run = selvo::run_and_wait_bounded({"sh", "-c", "exit 3"}, selvo::kSpeechStopTimeout);
  ASSERT_TRUE(run.has_value()) << run.error();
  ASSERT_TRUE(run->wait_status.has_value());
  EXPECT_TRUE(WIFEXITED(*run->wait_status));
  EXPECT_EQ(WEXITSTATUS(*run->wait_status), 3);
  EXPECT_TRUE(reaped(run->pid));
}

TEST(RunAndWaitBounded, GivesUpOnAHangingChildAndReapsItLater) {
  const auto start = std::chrono::steady_clock::now();
  auto run = selvo::run_and_wait_bounded({"sleep", "30"}, selvo::kSpeechStopTimeout);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_FALSE(run->wait_status.has_value());
  EXPECT_GE(waited, selvo::kSpeechStopTimeout);
  EXPECT_LT(waited, 20s);
  EXPECT_FALSE(reaped(run->pid));

  ASSERT_EQ(::kill(run->pid, SIGKILL), 0);
  EXPECT_TRUE(wait_until([&] { return reaped(run->pid); }, 10s)) << "state " << process_state(run->pid);
}

TEST(RunAndWaitBounded, ReportsTheSystemErrorWhenNothingStarts) {
  auto run = selvo::run_and_wait_bounded({"selvo-no-such-program"}, 100ms);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error(), std::strerror(ENOENT));
}

TEST(CurrentExecutablePath, NamesThisTestProgram) {
  auto path = selvo::current_executable_path();
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(fs::path(*path).filename(), "shell_logic_os_test");
  EXPECT_TRUE(fs::equivalent(*path, "/proc/self/exe"));
}

}  // namespace
