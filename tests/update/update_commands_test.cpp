// The self-update commands as the page uses them: the download slot's life,
// the private folder, and a streamed installer that runs and ends the app.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>

#include "selvo/update_commands.hpp"
#include "selvo/update_rules.hpp"
#include "selvo/update_slot.hpp"
#include "update_world.hpp"

namespace {

using updatetest::Answer;
using updatetest::Ending;
using updatetest::Page;
using updatetest::read_file;

// Where begin is expected to put downloads while this folder belongs to the current user. If
// another user owns it, the streaming test expects a folder whose name starts with this path and
// "-".
std::string folder() { return updatetest::tmpdir() + "/selvo-update"; }

bool exists(const std::string& path) {
  struct stat st{};
  // lstat looks at the name itself, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(path.c_str(), &st) == 0;
}

mode_t mode_of(const std::string& path) {
  struct stat st{};
  // Keeps the permission bits and drops the file type. A missing path gives 0, which fails the
  // comparisons with 0600 and 0700 instead of passing unnoticed.
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Owner and group given to the update folder when a test plays the second user.
constexpr uid_t kNobody = 65534;

// Collects the page's progress events in window.__progress.
void listen_progress(const Page& page) {
  // The script awaits listen, so the listener is in place before the first chunk is sent.
  auto listening = page.js(
      "window.__progress = [];\n"
      "await window.__DESKWEB__.event.listen('selvo://update-progress', e => window.__progress.push(e.payload));\n"
      "return 'ok';");
  ASSERT_TRUE(listening) << listening.error();
}

// Polls because events may reach the page after the chunk's answer does. Returns everything
// recorded since listen_progress, not just what is new; after ten seconds it returns what it has,
// and the caller's comparison shows what is missing.
fw::Json progress_events(const Page& page, size_t at_least) {
  fw::Json events;
  updatetest::wait_until(
      [&] {
        auto text = page.js("return JSON.stringify(window.__progress);");
        if (text) events = fw::Json::parse(*text);
        return events.is_array() && events.size() >= at_least;
      },
      std::chrono::seconds(10));
  return events;
}

fw::Json progress(std::uint64_t received, std::uint64_t total, int percent) {
  return {{"received", received}, {"total", total}, {"percent", percent}};
}

void expect_error(const Answer& answer, const std::string& error) {
  EXPECT_FALSE(answer.ok) << answer.value;
  EXPECT_EQ(answer.error, error);
}

void expect_value(const Answer& answer, const fw::Json& value) {
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, value);
}

// The arguments go through unchecked, so a test can leave out a field or give it the wrong type.
Answer begin(const Page& page, fw::Json args) { return page.invoke("selvo_update_begin", args); }
Answer chunk(const Page& page, const std::string& data) { return page.invoke("selvo_update_chunk", {{"data", data}}); }
Answer install(const Page& page) { return page.invoke("selvo_update_install"); }

// Takes one slot through its states in order: empty, partly filled, complete, replaced, its file
// lost, and complete but impossible to start. Each step relies on the state the one before left
// behind.
TEST(UpdateCommands, DownloadSlotLifeThroughThePage) {
  auto ran = updatetest::run_app([](Page& page) {
    listen_progress(page);

    expect_error(chunk(page, "QUJD"), "no download in progress");
    expect_error(install(page), "no download in progress");

    const std::string first = folder() + "/first.deb";
    expect_value(begin(page, {{"filename", "first.deb"}, {"total", 6}}), first);
    EXPECT_EQ(mode_of(folder()), 0700u) << "the update folder is private to the user";
    EXPECT_EQ(mode_of(first), 0600u) << "the download is private to the user";
    // "QUJD" is base64 for "ABC" and "REVG" for "DEF". A chunk answers with the running total, so
    // these give 3 here and 6 further down.
    expect_value(chunk(page, "QUJD"), 3);
    // Three of six bytes have arrived. The refusal must not drop the download, since later chunks
    // continue it.
    expect_error(install(page), "size mismatch");

    // Failed begins, whatever the reason, keep the earlier download.
    const struct {
      fw::Json args;
      std::string error_start;
    } refused[] = {
        {{{"filename", "..."}}, "bad installer name"},
        {{{"filename", "notes.zip"}}, "unsupported installer kind"},
        {{{"filename", "later.deb"}, {"total", -1}}, "invalid args `total`"},
        {{{"filename", "later.deb"}, {"total", 1.5}}, "invalid args `total`"},
        {{{"total", 3}}, "invalid args `filename`"},
    };
    for (const auto& c : refused) {
      const Answer answer = begin(page, c.args);
      EXPECT_FALSE(answer.ok) << c.args;
      // Only the start is compared, so the rest of the message may vary.
      EXPECT_TRUE(answer.error.starts_with(c.error_start)) << c.args << ": " << answer.error;
    }
    EXPECT_FALSE(exists(folder() + "/later.deb"));
    // '-' and '_' belong to the URL-safe alphabet, which the command refuses. The next chunk
    // answering 6 shows that nothing of this one was appended.
    expect_error(chunk(page, "QQ-_"), "bad base64");
    expect_value(chunk(page, "REVG"), 6);
    EXPECT_EQ(read_file(first), "ABCDEF");
    // Exactly two events: 3 of 6 is 50 percent and 6 of 6 is 100. The refused chunk reported no
    // progress.
    EXPECT_EQ(progress_events(page, 2), fw::Json::array({progress(3, 6, 50), progress(6, 6, 100)}));
    // Compared as the page's own text, because a comparison of parsed values need not notice the
    // order of keys.
    auto key_order = page.js("return JSON.stringify(window.__progress[0]);");
    ASSERT_TRUE(key_order) << key_order.error();
    EXPECT_EQ(*key_order, R"({"received":3,"total":6,"percent":50})") << "the payload keeps its key order";

    // A new begin replaces the download; the earlier file stays on disk.
    const std::string second = folder() + "/second.AppImage";
    // A null total is accepted and means the size is unknown.
    expect_value(begin(page, {{"filename", "second.AppImage"}, {"total", nullptr}}), second);
    // Spaces and line breaks inside the text are skipped, so this is "ABC" again.
    expect_value(chunk(page, "QU JD\n"), 3);
    EXPECT_EQ(read_file(second), "ABC");
    EXPECT_EQ(read_file(first), "ABCDEF");
    // The page's list keeps growing across downloads, so this download's event is the third and
    // last.
    EXPECT_EQ(progress_events(page, 3).back(), progress(3, 0, -1)) << "no total: percent -1";

    // The file went away under the shell: chunks are not re-created, install refuses.
    ASSERT_EQ(::unlink(second.c_str()), 0);
    // The append must fail rather than create a new file, which would hold only the tail of the
    // download.
    const Answer lost = chunk(page, "QUJD");
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.error, "No such file or directory");
    EXPECT_FALSE(exists(second));
    expect_error(install(page), "incomplete download");

    // A received file that cannot be started (not executable).
    const std::string setup = folder() + "/setup.exe";
    // The size matches, so install gets past its checks and as far as starting the file. This one
    // keeps no execute permission, unlike the AppImage in the streaming test, so the start itself
    // fails.
    expect_value(begin(page, {{"filename", "setup.exe"}, {"total", 3}}), setup);
    expect_value(chunk(page, "QUJD"), 3);
    expect_error(install(page), "Failed to start installer: Permission denied");
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, 0);
}

// Files and folders other users (or accidents) leave where downloads go:
// begin never hangs, never writes through them, and starts a fresh file.
TEST(UpdateCommands, PlantedNamesAndFoldersAreNeverWrittenThrough) {
  auto ran = updatetest::run_app([](Page& page) {
    const std::string dir = folder(), file = folder() + "/planted.deb", victim = updatetest::tmpdir() + "/victim";
    (void)::mkdir(dir.c_str(), 0700);
    // The wider mode is deliberate: begin is expected to tighten a folder of ours to 0700, not to
    // refuse it.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0) << "a folder of ours that others may read";
    // Each entry breaks a different careless way of opening the file. Opening a FIFO for writing
    // waits for a reader and would hang; truncating a hard link empties the victim, which shares
    // its inode; a symbolic link would lead the write to the victim.
    const struct {
      const char* what;
      std::function<void()> plant;
    } planted[] = {
        {"nothing", [] {}},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0); }},
        {"a hard link", [&] { ASSERT_EQ(::link(victim.c_str(), file.c_str()), 0); }},
        {"a symbolic link", [&] { ASSERT_EQ(::symlink(victim.c_str(), file.c_str()), 0); }},
    };
    for (const auto& c : planted) {
      SCOPED_TRACE(c.what);
      // The victim is renewed and the last round's download removed each time, because mkfifo,
      // link and symlink all fail on a name that exists.
      updatetest::write_file(victim, "keep me");
      (void)::unlink(file.c_str());
      c.plant();
      expect_value(begin(page, {{"filename", "planted.deb"}, {"total", 3}}), file);
      EXPECT_EQ(mode_of(dir), 0700u);
      EXPECT_EQ(mode_of(file), 0600u);
      expect_value(chunk(page, "QUJD"), 3);
      EXPECT_EQ(read_file(file), "ABC");
      // The download being right is not enough; the victim must also be untouched.
      EXPECT_EQ(read_file(victim), "keep me");
    }

    // A link of ours in place of the folder is refused.
    const std::string real = dir + ".real";
    // Moves the folder aside and puts a link to it under the old name. The target is still a
    // private folder of the same user, so the refusal can only be due to the link.
    ASSERT_EQ(::rename(dir.c_str(), real.c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), dir.c_str()), 0);
    expect_error(begin(page, {{"filename", "linked.deb"}}), "update folder is not private: " + dir);
    // Looks in the real folder, where a write through the link would have landed.
    EXPECT_FALSE(exists(real + "/linked.deb"));
    // unlink removes just the link; the rename then puts the folder back under its own name.
    ASSERT_EQ(::unlink(dir.c_str()), 0);
    ASSERT_EQ(::rename(real.c_str(), dir.c_str()), 0);
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, 0);
}

TEST(UpdateCommands, ABrokenLockIsReportedForGood) {
  auto ran = updatetest::run_app([](Page& page) {
    const std::string kept = folder() + "/kept.deb";
    expect_value(begin(page, {{"filename", "kept.deb"}}), kept);
    expect_value(chunk(page, "QUJD"), 3);

    // An operation that died holding the lock leaves it broken for good;
    // checks that come before the lock still answer first.
    auto slot = page.app.state<selvo::UpdateSlot>();
    ASSERT_TRUE(slot);
    // The exception destroys held while the stack unwinds, and a lock released that way is
    // expected to stay poisoned. The catch is empty because the throw serves only that purpose.
    try {
      auto held = slot->lock();
      throw std::runtime_error("died while holding the lock");
    } catch (const std::runtime_error&) {
    }
    expect_error(chunk(page, "QUJD"), "state poisoned");
    expect_error(install(page), "state poisoned");
    expect_error(begin(page, {{"filename", "again.deb"}}), "state poisoned");
    // Bad base64 and bad names are found before the lock is taken, so they keep their own messages
    // even now.
    expect_error(chunk(page, "QQ-_"), "bad base64");
    expect_error(begin(page, {{"filename", "..."}}), "bad installer name");
    EXPECT_EQ(read_file(kept), "ABC");
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, 0);
}

// A shell script saved as an AppImage: once the shell makes it executable it
// records how it was started.
std::string stand_in_installer(const std::string& record) {
  // The script writes to a ".part" file and renames it, so a test that sees the record sees all of
  // it. It holds $0, the argument count and then each argument, one per line: a start without
  // arguments gives the path and "0". The path sits in single quotes, so it must not contain one
  // itself.
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" \"$@\" > '" + record + ".part'\nmv '" + record +
                       ".part' '" + record + "'\n";
  // This comment line alone is over 3000 bytes, so pieces of 1000 bytes make at least four chunks.
  script += "# " + std::string(3000, 'x') + "\n";  // several chunks' worth
  return script;
}

TEST(UpdateCommands, LongPiecesFollowTheDecodingRulesOnEitherRoad) {
  // Long texts travel apart from the other arguments; canonical base64 is
  // decoded before the command sees it, anything else by the command's own
  // rules. Both roads must append what the rules make of the text.
  std::mt19937 random(17);
  // 30001 is 3 * 10000 + 1, so the encoded text has 40004 characters.
  std::string bytes(30001, '\0');  // not a multiple of 3: the text ends in "=="
  for (char& b : bytes) b = static_cast<char>(random());
  g_autofree char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  const std::string canonical = encoded;
  std::string wrapped;
  for (size_t i = 0; i < canonical.size(); i += 76) wrapped += canonical.substr(i, 76) + "\r\n";
  std::string bits_set = canonical;
  // The third character from the end is the last before "==". It carries two bits of data and four
  // that are dropped; '/' stands for 63, so all six are set.
  bits_set[bits_set.size() - 3] = '/';  // the dropped bits of the last group are not zero
  std::string form_feed = canonical, url_alphabet = canonical;
  form_feed.insert(form_feed.size() / 2, "\f");
  url_alphabet[url_alphabet.find_first_of("+/")] = '-';
  // The names also serve as file names in the loop below.
  const std::pair<std::string, std::string> cases[] = {
      {"canonical", canonical},
      {"wrapped", wrapped},
      {"unpadded", canonical.substr(0, canonical.size() - 2)},
      {"bits-set", bits_set},
      {"after-padding", canonical + "QUJD"},
      {"form-feed", form_feed},
      {"url-alphabet", url_alphabet},
  };
  auto ran = updatetest::run_app([&](Page& page) {
    for (const auto& [name, data] : cases) {
      SCOPED_TRACE(name);
      const std::string path = folder() + "/" + name + ".deb";
      expect_value(begin(page, {{"filename", name + ".deb"}}), path);
      // The expectation comes from the decoder itself, so this test checks that both roads agree
      // with it, not which variants it accepts.
      const auto expected = selvo::decode_base64(data);
      const Answer answer = chunk(page, data);
      if (expected) {
        expect_value(answer, expected->size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print some 30000 raw bytes.
        EXPECT_TRUE(read_file(path) == *expected) << "the file holds other bytes";
      } else {
        expect_error(answer, "bad base64");
        // begin has already created the file, so a refused chunk leaves it empty, not absent.
        EXPECT_EQ(read_file(path), "");
      }
    }
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, 0);
}

// Streams the stand-in installer from the page and installs it; answers
// what the page saw, and when it installed.
struct Streamed {
  fw::Result<int> ran;
  fw::Json result;
  // Their difference measures how long the app lived on after install had answered.
  std::chrono::steady_clock::time_point installed_at, ended_at;
};

Streamed stream_and_install(const std::string& content) {
  fw::Json result;
  std::chrono::steady_clock::time_point installed_at;
  auto ran = updatetest::run_app([&](Page& page) {
    // The page does the whole exchange in one script because install ends the app. Before
    // installing it waits up to five seconds for as many events as answers, since events still on
    // their way could be lost with the page. The file name is a Windows path on purpose: the test
    // expects only its last part to be used. A failure comes back as an "error" key, which the
    // caller prints.
    auto text = page.js(
        "const content = " + fw::Json(content).dump() +
        ";\n"
        "const invoke = window.__DESKWEB__.core.invoke;\n"
        "const events = [];\n"
        "try {\n"
        "  await window.__DESKWEB__.event.listen('selvo://update-progress', e => events.push(e.payload));\n"
        "  const bytes = new TextEncoder().encode(content);\n"
        "  const path = await invoke('selvo_update_begin', {filename: 'C:\\\\Downloads\\\\Selvo-Setup.AppImage',"
        " total: bytes.length});\n"
        "  const answers = [];\n"
        "  for (let i = 0; i < bytes.length; i += 1000)\n"
        "    answers.push(await invoke('selvo_update_chunk',\n"
        "                              {data: btoa(String.fromCharCode(...bytes.subarray(i, i + 1000)))}));\n"
        "  const until = Date.now() + 5000;\n"
        "  while (events.length < answers.length && Date.now() < until) await new Promise(r => setTimeout(r, 10));\n"
        "  const installed = await invoke('selvo_update_install', {});\n"
        "  return JSON.stringify({path, answers, events, installed});\n"
        "} catch (e) { return JSON.stringify({error: String(e)}); }");
    // Taken before any parsing or checking, so their time does not shorten the measured wait.
    installed_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(text) << text.error();
    result = fw::Json::parse(*text);
  }, Ending::AppEndsItself);
  return {std::move(ran), std::move(result), installed_at, std::chrono::steady_clock::now()};
}

// The first user to update owns the shared folder; a second user's shell
// downloads into a fresh folder of its own and updates all the same.
TEST(UpdateCommands, StreamedInstallerRunsAndTheAppEndsForEveryUser) {
  const std::string record = updatetest::tmpdir() + "/installer-ran";
  const std::string content = stand_in_installer(record);
  // The order matters: the second round needs the folder that the first one created.
  for (const bool shared_folder_is_another_users : {false, true}) {
    SCOPED_TRACE(shared_folder_is_another_users ? "second user" : "first user");
    if (shared_folder_is_another_users) {
      // Without root the first round has still been checked; only the second is skipped.
      if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
      // Removes the first round's file, so finding none there later proves that the second round
      // did not write into this folder.
      std::filesystem::remove(folder() + "/Selvo-Setup.AppImage");
      ASSERT_EQ(::chown(folder().c_str(), kNobody, kNobody), 0);
    }
    (void)::unlink(record.c_str());
    // The old record was removed just before, so the wait below cannot be satisfied by the
    // previous round's installer.
    auto [ran, result, installed_at, ended_at] = stream_and_install(content);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(result.contains("installed")) << result.dump();
    EXPECT_EQ(*ran, 0) << "the exit thread ends the app with 0";
    EXPECT_GE(ended_at - installed_at, std::chrono::milliseconds(800)) << "the app waits before it ends";

    const std::string path = result["path"];
    if (shared_folder_is_another_users) {
      EXPECT_TRUE(path.starts_with(folder() + "-")) << path;
      // The replacement folder must be as private as the shared one.
      EXPECT_EQ(mode_of(std::filesystem::path(path).parent_path()), 0700u);
      EXPECT_FALSE(exists(folder() + "/Selvo-Setup.AppImage")) << "nothing is written into another user's folder";
    } else {
      EXPECT_EQ(path, folder() + "/Selvo-Setup.AppImage");
    }
    EXPECT_EQ(result["installed"], path);
    EXPECT_EQ(read_file(path), content);

    const std::uint64_t total = content.size();
    fw::Json expected_answers = fw::Json::array(), expected_events = fw::Json::array();
    // Rebuilds what each chunk should have answered and reported. For 3200 bytes the totals are
    // 1000, 2000, 3000 and 3200, with percentages 31, 63, 94 and 100; min cuts the last step down
    // to the true size, which ends the loop.
    for (std::uint64_t received = 1000;; received += 1000) {
      received = std::min(received, total);
      expected_answers.push_back(received);
      expected_events.push_back(
          progress(received, total, static_cast<int>(std::lround(100.0 * static_cast<double>(received) / total))));
      if (received == total) break;
    }
    EXPECT_EQ(result["answers"], expected_answers);
    EXPECT_EQ(result["events"], expected_events);

    // The installer is a process of its own and may finish after the app has ended, hence the
    // polling.
    ASSERT_TRUE(updatetest::wait_until([&] { return exists(record); }, std::chrono::seconds(10)))
        << "the installer did not run";
    EXPECT_EQ(read_file(record), path + "\n0\n") << "started as the file itself, with no arguments";
    // Downloads are created with 0600, so the owner's execute bit was added for the start and
    // nothing was opened to others.
    EXPECT_EQ(mode_of(path), 0700u) << "runnable by its owner only";
    if (shared_folder_is_another_users) {
      // Returns the folder to the current user, so that later uses of this path find it their own.
      ASSERT_EQ(::chown(folder().c_str(), ::geteuid(), ::getegid()), 0);
    }
  }
}

// When the app can no longer be asked to exit, the exit thread ends the process itself.
TEST(UpdateExitThreadDeathTest, EndsTheProcessWhenTheAppIsGone) {
  // The threadsafe style runs the test binary afresh for the child instead of carrying on from a
  // fork, which matters in a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::optional<fw::AppHandle> handle;
        fw::Context context;
        context.access = [](const fw::AccessRequest&) { return true; };
        auto ran = fw::Builder(std::move(context))
                       .setup([&](fw::AppHandle& app) -> fw::Status {
                         // Copied out so that a handle remains after the app is gone; exiting from
                         // setup makes run_return come back without a driver.
                         handle = app;
                         return app.exit(0);
                       })
                       .run_return();
        if (!ran || !handle || handle->exit(0)) std::_Exit(2);
        selvo::exit_after_installer(*handle);
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
