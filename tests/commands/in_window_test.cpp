// The shell's commands called from real pages through the real channel.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "fw/url.hpp"
#include "page_world.hpp"
#include "support/files.hpp"

namespace {

using cmdtest::Answer;
using cmdtest::invoke;
using cmdtest::wait_until;
using cmdtest::world;
using support::read_file;
using fw::Json;

// ---------------------------------------------------------------------------
// Records of child processes: the stand-in spd-say and this binary started
// as a second process both append one record per run.

// Each argument ends in NUL, each record in a line feed after the last NUL.
std::vector<std::vector<std::string>> records(const std::string& path) {
  std::vector<std::vector<std::string>> all;
  const std::string text = read_file(path);
  std::vector<std::string> current;
  std::string arg;
  // The bytes "-C", NUL, line feed give one record {"-C"}. A line feed ends a record only while
  // `arg` is empty, as it is right after a NUL, so the line feed in an argument such as "a", line
  // feed, "b" stays part of its text.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      current.push_back(arg);
      arg.clear();
    } else if (text[i] == '\n' && arg.empty()) {
      all.push_back(current);
      current.clear();
    } else {
      arg += text[i];
    }
  }
  // A record whose closing line feed has not arrived is left out, so a test that polls the count
  // does not see a half-written one.
  return all;
}

// Both paths depend on world().tmp, which main sets first. The writers only append, so a test that
// shares a file with others takes the count beforehand and looks at what follows it.
std::string speech_record() { return world().tmp + "/spd-say.calls"; }
std::string child_record() { return world().tmp + "/child.calls"; }

// Writes the recording spd-say into `bin` (made when missing).
std::string write_speech_standin(const std::string& bin) {
  mkdir(bin.c_str(), 0700);
  const std::string script = bin + "/spd-say";
  std::ofstream out(script);
  // The doubled backslashes leave \0 and \n for the shell's own printf to turn into bytes. The
  // braces put the whole loop and the closing line feed behind one append redirection, which gives
  // the layout that records() reads.
  out << "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; printf '\\n'; } >> '" << speech_record()
      << "'\n";
  // Closing flushes the text and ends the write access, so the script is complete before it
  // becomes executable.
  out.close();
  chmod(script.c_str(), 0700);
  return bin;
}

// Only `which` on the search path: the probe runs and finds no spd-say.
std::string write_path_without_speech() {
  const std::string bin = world().tmp + "/bin-no-speech";
  mkdir(bin.c_str(), 0700);
  symlink("/usr/bin/which", (bin + "/which").c_str());
  return bin;
}

// Throws when there is no main window, so tests can use the result directly; GoogleTest reports
// the exception as a failure of the running test.
fw::Window main_window() {
  auto window = cmdtest::main_window();
  if (!window) throw std::runtime_error("no main window");
  return *window;
}

// A window of the test's own on the panel page, ready for calls.
fw::Window open_test_window(const std::string& label, const std::string& url) {
  fw::WindowConfig config;
  config.label = label;
  config.url = fw::WebviewUrl::external(url);
  config.title = label;
  auto window = world().app->build_window(config);
  // Throws instead of using ASSERT_TRUE, because GoogleTest's fatal assertions need a function
  // that returns void.
  if (!window) throw std::runtime_error(window.error());
  if (!cmdtest::wait_page_ready(*window, url)) throw std::runtime_error("page of " + label + " did not load");
  return *window;
}

// Waits for the page at exactly `url` (the page before may have an address
// that begins with it).
void navigate(const fw::Window& window, const std::string& url) {
  // A failed ASSERT leaves only this helper: the calling test records the failure and goes on.
  ASSERT_TRUE(window.navigate(url));
  ASSERT_TRUE(wait_until([&] {
    // A script that gets no answer while the page is changing counts as "not there yet", and the
    // wait tries again.
    auto href = cmdtest::run_js(window, "return location.href;", std::chrono::seconds(2));
    return href && *href == url && cmdtest::wait_page_ready(window, url);
  })) << url;
}

// "?" stands for an address that could not be read; it equals no address the tests expect, so the
// comparison fails visibly.
std::string page_url(const fw::Window& window) { return window.url().value_or("?"); }

// The framework's own text for an argument that fails extraction.
template <class Extract>
std::string extraction_error(const std::string& command, const Json& args, Extract extract) {
  // This call is built by hand and never dispatched; it only carries the arguments to the
  // extractor. Expected texts thus come from the framework and need no copy here. If extraction
  // passes by mistake, the marker text shows up in the failed comparison.
  fw::CommandCall probe(command, args, std::nullopt, "main", {}, nullptr, nullptr);
  auto result = extract(probe);
  return result ? "(extraction passed)" : result.error();
}

void expect_null(const Answer& answer) {
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_null()) << answer.value.dump();
}

// Uses EXPECT, so a loop over cases goes on to the remaining ones after a mismatch.
void expect_error(const Answer& answer, const std::string& text) {
  EXPECT_FALSE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.error, text);
}

// ---------------------------------------------------------------------------
// Speech with the recording stand-in first on the search path.

TEST(Speech, AvailableAndStop) {
  const auto answer = invoke(main_window(), "tts_available");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, Json(true));

  // The other speech tests append to the same file, so the new record is recognised by its place
  // after the earlier ones.
  const auto before = records(speech_record()).size();
  expect_null(invoke(main_window(), "tts_stop"));
  const auto calls = records(speech_record());
  ASSERT_EQ(calls.size(), before + 1);  // the stop run is waited for
  EXPECT_EQ(calls.back(), std::vector<std::string>{"-C"});
}

TEST(Speech, SpeakStopsFirstThenSaysTheText) {
  // Each letter takes two bytes in UTF-8, so 500 of them show that the limit counts characters: a
  // cut at 400 bytes would leave 200 letters, not the 400 expected.
  std::string persian500, persian400;
  for (int i = 0; i < 500; ++i) persian500 += "س";
  for (int i = 0; i < 400; ++i) persian400 += "س";
  struct Case {
    Json args;
    std::vector<std::string> argv;
  };
  // The expected -r value is (rate - 1) * 100 within limits: 1.25 gives 25 and 0.125 gives -87.5,
  // expected as -88. Rates 5 and 1e300 both end at 100, -3 ends at -90, and a missing or null rate
  // gives 0. Languages are cut to their first part, so "fa-IR" and "en_US" become "fa" and "en",
  // while "-x" leaves an empty value. The "--" keeps a text such as "-C" from being read as an
  // option.
  const Case cases[] = {
      {{{"text", "سلام"}, {"lang", "fa-IR"}, {"rate", 1.25}}, {"-r", "25", "-l", "fa", "--", "سلام"}},
      {{{"text", "-C"}}, {"-r", "0", "--", "-C"}},
      {{{"text", " hi "}, {"lang", "en_US"}, {"rate", nullptr}}, {"-r", "0", "-l", "en", "--", " hi "}},
      {{{"text", "x"}, {"lang", "-x"}, {"rate", 0.125}}, {"-r", "-88", "-l", "", "--", "x"}},
      {{{"text", "x"}, {"rate", 5}}, {"-r", "100", "--", "x"}},
      {{{"text", "x"}, {"rate", -3}}, {"-r", "-90", "--", "x"}},
      {{{"text", "x"}, {"rate", 1e300}}, {"-r", "100", "--", "x"}},
      {{{"text", persian500}}, {"-r", "0", "--", persian400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto before = records(speech_record()).size();
    expect_null(invoke(main_window(), "tts_speak", c.args));
    // The speech run is not waited for; its record follows the stop's.
    ASSERT_TRUE(wait_until([&] { return records(speech_record()).size() >= before + 2; }));
    const auto calls = records(speech_record());
    // Reading by index tests the order as well as the content: the stop has to be recorded before
    // the speech.
    EXPECT_EQ(calls[before], std::vector<std::string>{"-C"});
    EXPECT_EQ(calls[before + 1], c.argv);
  }
}

TEST(Speech, BlankTextRunsNothing) {
  const auto before = records(speech_record()).size();
  expect_null(invoke(main_window(), "tts_speak", {{"text", " \n\t "}}));
  expect_null(invoke(main_window(), "tts_speak", {{"text", ""}}));
  // The stop leaves one known record. Had either blank text run anything, even just the stop that
  // comes before speech, the count would go past before + 1.
  expect_null(invoke(main_window(), "tts_stop"));
  // Only the explicit stop ran.
  const auto calls = records(speech_record());
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back(), std::vector<std::string>{"-C"});
}

// ---------------------------------------------------------------------------
// Names and arguments: the framework's own answers, and no body runs.

TEST(Dispatch, UnknownNamesGetTheFrameworksNotFound) {
  // Names have to match exactly: another case, a space at either end or a mere prefix of tts_stop
  // makes the name unknown.
  for (const char* name : {"TTS_STOP", "tts_stop ", " tts_stop", "tts", "pexa_devtools", "pexa_set_options"})
    expect_error(invoke(main_window(), name), fw::not_found_text(name));
}

TEST(Dispatch, ArgumentErrorsComeFromExtraction) {
  using Call = const fw::CommandCall&;
  const auto text = [](Call c) { return c.required_string("text"); };
  const auto op = [](Call c) { return c.required_string("op"); };
  const auto url = [](Call c) { return c.required_string("url"); };
  struct Case {
    std::string command;
    Json args;
    std::string expected;
  };
  // Cases with two faults fix the order of extraction: with text 5 and rate "x" the answer is the
  // one for text, and a missing op is reported although width is present. A null url is expected
  // to read the same as a missing one, since its expected text comes from an empty object.
  const Case cases[] = {
      {"tts_speak", Json::object(), extraction_error("tts_speak", Json::object(), text)},
      {"tts_speak", {{"text", 5}, {"rate", "x"}}, extraction_error("tts_speak", {{"text", 5}}, text)},
      {"tts_speak", {{"text", "a"}, {"lang", 3}},
       extraction_error("tts_speak", {{"lang", 3}}, [](Call c) { return c.optional_string("lang"); })},
      {"tts_speak", {{"text", "a"}, {"rate", "fast"}},
       extraction_error("tts_speak", {{"rate", "fast"}}, [](Call c) { return c.optional_number("rate"); })},
      {"selvo_window_ctl", {{"width", 5}}, extraction_error("selvo_window_ctl", Json::object(), op)},
      {"selvo_window_ctl", {{"op", "size"}, {"width", "wide"}},
       extraction_error("selvo_window_ctl", {{"width", "wide"}}, [](Call c) { return c.optional_number("width"); })},
      {"selvo_open_window", {{"url", nullptr}}, extraction_error("selvo_open_window", Json::object(), url)},
      {"selvo_open_window", {{"url", world().page("/x")}, {"label", 7}},
       extraction_error("selvo_open_window", {{"label", 7}}, [](Call c) { return c.optional_string("label"); })},
      {"selvo_open_app_window", {{"url", 1}}, extraction_error("selvo_open_app_window", {{"url", 1}}, url)},
  };
  const auto before = records(speech_record()).size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    expect_error(invoke(main_window(), c.command, c.args), c.expected);
  }
  EXPECT_EQ(records(speech_record()).size(), before);
  // selvo-game is the label of a window opened without one, so its absence shows that the refused
  // calls opened nothing under the default label.
  EXPECT_FALSE(world().app->get_window("selvo-game"));
}

// The self-update and sign-in names reach their own bodies (answers of
// theirs, never the not-found answer).
TEST(Dispatch, UpdateAndSigninNamesReachTheirBodies) {
  using Call = const fw::CommandCall&;
  auto aux = open_test_window("aux-route", world().panel_url);
  const Json begin_args = {{"filename", "a.deb"}, {"total", 1.5}};
  struct Case {
    std::string command;
    Json args;
    // False sends the call from the auxiliary window, which shows the panel page but does not have
    // the main window's label.
    bool from_main;
    std::optional<std::string> expected;  // nothing: any answer but not-found
  };
  // The arguments stop each update or mint call early: a total of 1.5 is no unsigned integer, and
  // mint fails on its missing access before any job starts. The share call does carry a ticket,
  // because record_command reads the argument before it checks the page; without one the answer
  // would be an extraction error and not "no".
  const Case cases[] = {
      {"selvo_update_begin", begin_args, true,
       extraction_error("selvo_update_begin", begin_args, [](Call c) { return c.optional_u64("total"); })},
      {"selvo_update_chunk", Json::object(), true,
       extraction_error("selvo_update_chunk", Json::object(), [](Call c) { return c.required_string("data"); })},
      {"selvo_update_install", Json::object(), true, std::nullopt},
      {"selvo_signin_state", Json::object(), false, "no"},
      {"selvo_signin_mint", Json::object(), true,
       extraction_error("selvo_signin_mint", Json::object(), [](Call c) { return c.required_string("access"); })},
      {"selvo_signin_share", {{"ticket", "t"}}, false, "no"},
      {"selvo_signin_forget_here", Json::object(), false, "no"},
      {"selvo_signin_forget", Json::object(), true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto answer = invoke(c.from_main ? main_window() : aux, c.command, c.args);
    if (c.expected) expect_error(answer, *c.expected);
    else EXPECT_NE(answer.error, fw::not_found_text(c.command));
  }
  ASSERT_TRUE(aux.close());
}

// ---------------------------------------------------------------------------
// Gate and readiness: only the main window on the panel's host over https.

TEST(Gate, PanelPageIsAnsweredAndShown) {
  auto window = main_window();
  // The window is hidden first, so that its becoming visible again can be put down to the gate
  // call.
  ASSERT_TRUE(window.hide());
  ASSERT_TRUE(wait_until([&] { return !window.state()->visible; }));
  expect_null(invoke(window, "selvo_gate_show"));
  EXPECT_TRUE(wait_until([&] { return window.state()->visible; }));
  expect_null(invoke(window, "selvo_gate_open"));
  expect_null(invoke(window, "selvo_app_ready"));

  // Another path on the panel host counts too.
  navigate(window, world().page("/somewhere/else?q=1"));
  expect_null(invoke(window, "selvo_gate_show"));
  expect_null(invoke(window, "selvo_app_ready"));
  // The main window is shared between tests, so each detour ends back on the panel page.
  navigate(window, world().panel_url);
}

// A bare '%' in the panel page's address keeps its commands answering: a
// real query such as "discount=50%", and a fragment "%" that a cross-origin
// frame sets on the panel page (no reload follows).
TEST(Gate, PanelAddressesWithABarePercentStillAnswer) {
  auto window = main_window();
  const auto expect_answers = [&](const std::string& url) {
    SCOPED_TRACE(url);
    // The percent sign must still be bare in the address the window reports; if it had been
    // escaped on the way, the calls below would not exercise this case.
    EXPECT_EQ(page_url(window), url);
    expect_null(invoke(window, "selvo_app_ready"));
    EXPECT_TRUE(invoke(window, "tts_available").ok);
  };
  navigate(window, world().panel_url + "&discount=50%");
  expect_answers(world().panel_url + "&discount=50%");

  navigate(window, world().panel_url + "&framed=1");
  // encodeURIComponent turns "#%" into "%23%25", so the fragment travels inside the `to`
  // parameter. Unescaped, it would become the fragment of the frame's own address and never reach
  // the mover page's query.
  ASSERT_TRUE(cmdtest::run_js(window, "const frame = document.createElement('iframe');\n"
                                      "frame.src = " + Json(world().mover_url).dump() +
                                      " + '?to=' + encodeURIComponent(location.href + '#%');\n"
                                      "document.body.appendChild(frame); return 'added';"));
  const std::string moved = world().panel_url + "&framed=1#%";
  EXPECT_TRUE(wait_until([&] { return page_url(window) == moved; })) << page_url(window);
  // The frame was added by script and would be lost in a reload, so finding exactly one shows that
  // only the fragment changed.
  EXPECT_EQ(*cmdtest::run_js(window, "return document.querySelectorAll('iframe').length + '';"), "1")
      << "the page was not reloaded";
  expect_answers(moved);
  navigate(window, world().panel_url);
}

TEST(Gate, OtherHostsSchemesAndLabelsAreRefused) {
  auto window = main_window();
  // Plain http on the same host name, so a refusal here comes from something other than the host.
  const std::string http_url = "http://localhost:" + std::to_string(world().http_port) + "/app/tarnis";
  for (const auto& url : {world().other_host_url, http_url}) {
    SCOPED_TRACE(url);
    navigate(window, url);
    expect_error(invoke(window, "selvo_gate_show"), "gate: not the application's own page");
    expect_error(invoke(window, "selvo_gate_open"), "gate: not the application's own page");
    expect_error(invoke(window, "selvo_app_ready"), "ready: not the application's own page");
  }
  navigate(window, world().panel_url);

  // The page is right this time and only the window's label differs.
  auto other = open_test_window("aux", world().panel_url);
  expect_error(invoke(other, "selvo_gate_show"), "gate: not the application's own page");
  expect_error(invoke(other, "selvo_app_ready"), "ready: not the application's own page");
  ASSERT_TRUE(other.close());
}

// ---------------------------------------------------------------------------
// A document with an opaque origin gets no command, whatever its address.

TEST(OpaqueOrigin, SandboxedDocumentAtThePanelAddressGetsNoCommand) {
  auto window = main_window();
  const std::string url = world().panel_url + "&sandboxed=1";
  navigate(window, url);
  // Confirms the set-up: self.origin is the string "null" for an opaque origin, while
  // location.origin still shows the panel's. A check of the address alone could not tell this
  // document from the real panel page.
  EXPECT_EQ(*cmdtest::run_js(window, "return JSON.stringify([self.origin, location.origin]);"),
            Json({"null", "https://localhost:" + std::to_string(world().port)}).dump());

  const std::string update_file = world().tmp + "/selvo-update/sandboxed.AppImage";
  const auto spoken = records(speech_record()).size();
  const auto started = records(child_record()).size();
  // The calls cover speech, updates, windows, sign-in and events. Each must be answered with the
  // framework's refusal for its own name, and the checks after the loop look for what a body would
  // have left behind: an update file, a speech record or a child process.
  const std::pair<std::string, Json> calls[] = {
      {"tts_speak", {{"text", "from the sandbox"}}},
      {"tts_stop", Json::object()},
      {"tts_available", Json::object()},
      {"selvo_update_begin", {{"filename", "sandboxed.AppImage"}}},
      {"selvo_update_chunk", {{"data", std::string(16384, 'A')}}},
      {"selvo_update_install", Json::object()},
      {"selvo_open_app_window", {{"url", world().panel_url}}},
      {"selvo_app_ready", Json::object()},
      {"selvo_signin_state", Json::object()},
      {"event.listen", {{"event", "x"}, {"handler", 1}}},
  };
  for (const auto& [command, args] : calls) expect_error(invoke(window, command, args), fw::refused_text(command));
  EXPECT_NE(access(update_file.c_str(), F_OK), 0) << "written: " << update_file;
  EXPECT_EQ(records(speech_record()).size(), spoken);
  EXPECT_EQ(records(child_record()).size(), started);

  // The panel page itself still speaks; a sandboxed frame in it reaches neither
  // the page's API nor its window.
  navigate(window, world().panel_url);
  // The sandbox allows scripts but not the same origin, so the frame's script runs while its
  // access to the parent's objects throws, which is recorded as "blocked". postMessage works
  // across origins and carries the report out; the parent accepts it only when its source is this
  // very frame.
  const auto frame = cmdtest::run_js(window, R"(
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = `<script>
      const tried = {webkit: typeof window.webkit};
      try { parent.__DESKWEB__.core.invoke('tts_speak', {text: 'frame'}); tried.api = 'reached'; }
      catch (_) { tried.api = 'blocked'; }
      try {
        parent.dispatchEvent(new CustomEvent('__fw_channel__:call', {detail: '1 j 9 tts_speak{"text":"frame"}'}));
        tried.event = 'sent';
      } catch (_) { tried.event = 'blocked'; }
      parent.postMessage(JSON.stringify(tried), '*');
    <\/script>`;
    const tried = new Promise((resolve) => addEventListener('message', (e) => {
      if (e.source === frame.contentWindow) resolve(e.data);
    }));
    document.body.appendChild(frame);
    return await tried;)");
  EXPECT_EQ(frame.value_or(frame.error()), R"({"webkit":"undefined","api":"blocked","event":"blocked"})");
  expect_null(invoke(window, "tts_speak", {{"text", "from the page"}}));
  ASSERT_TRUE(wait_until([&] { return records(speech_record()).size() >= spoken + 2; }));
  const auto said = records(speech_record());
  // Exactly two new records, the stop and the speech of the page's own call; a run caused by the
  // sandboxed document or the frame would raise the count.
  EXPECT_EQ(said.size(), spoken + 2);
  EXPECT_EQ(said.back(), (std::vector<std::string>{"-r", "0", "--", "from the page"}));
  expect_null(invoke(window, "selvo_app_ready"));
}

// ---------------------------------------------------------------------------
// Window control acts on the calling window.

bool has_size(const fw::Window& window, double width, double height) {
  // An exact comparison works because the tests expect whole numbers. An unreadable state counts
  // as "not this size", so a waiting test asks again.
  auto state = window.state();
  return state && state->inner_size.width == width && state->inner_size.height == height;
}

TEST(WindowCtl, SizeUsesDefaultsAndClamps) {
  auto window = open_test_window("ctl-size", world().panel_url);
  struct Case {
    Json args;
    double width, height;
  };
  // Width and height are treated separately: missing or null takes the default of 1280 or 800, and
  // given values are held between 320 by 240 and 7680 by 4320. The order matters too: the third
  // case leaves the height at 600, yet the fourth, which gives only a width, expects 800, so the
  // default is fixed and not the current size.
  const Case cases[] = {
      {{{"op", "size"}}, 1280, 800},
      {{{"op", "size"}, {"width", 100}, {"height", 100}}, 320, 240},
      {{{"op", "size"}, {"width", nullptr}, {"height", 600}}, 1280, 600},
      {{{"op", "size"}, {"width", 700}}, 700, 800},
      {{{"op", "size"}, {"width", 9000}, {"height", 10000}}, 7680, 4320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    expect_null(invoke(window, "selvo_window_ctl", c.args));
    EXPECT_TRUE(wait_until([&] { return has_size(window, c.width, c.height); }))
        << window.state()->inner_size.width << "x" << window.state()->inner_size.height;
  }
  ASSERT_TRUE(window.close());
}

TEST(WindowCtl, StatesFramesAndUnknownOps) {
  auto window = open_test_window("ctl-state", world().panel_url);
  // Reads the state afresh on each use, so the waits below see changes as they arrive.
  const auto state = [&] { return *window.state(); };

  expect_null(invoke(window, "selvo_window_ctl", {{"op", "frameless"}}));
  // Decorations must already have changed when the command answers; maximising, fullscreen and
  // visibility may follow later and are waited for.
  EXPECT_FALSE(state().decorated);
  expect_null(invoke(window, "selvo_window_ctl", {{"op", "framed"}}));
  EXPECT_TRUE(state().decorated);

  expect_null(invoke(window, "selvo_window_ctl", {{"op", "maximize"}}));
  EXPECT_TRUE(wait_until([&] { return state().maximized; }));
  // Fullscreen is entered from the maximised state, so the "size" step below has both to undo.
  expect_null(invoke(window, "selvo_window_ctl", {{"op", "fullscreen"}}));
  EXPECT_TRUE(wait_until([&] { return state().fullscreen; }));
  // "size" leaves fullscreen and maximised state before it resizes.
  expect_null(invoke(window, "selvo_window_ctl", {{"op", "size"}}));
  EXPECT_TRUE(wait_until([&] { return !state().fullscreen && !state().maximized && has_size(window, 1280, 800); }));

  ASSERT_TRUE(window.hide());
  ASSERT_TRUE(wait_until([&] { return !state().visible; }));
  expect_null(invoke(window, "selvo_window_ctl", {{"op", "front"}}));
  EXPECT_TRUE(wait_until([&] { return state().visible; }));

  // Ops are matched exactly: another case, a stray space, an empty string and an unlisted word all
  // get the same error.
  for (const char* op : {"Size", "SIZE", " size", "size ", "", "minimize"})
    expect_error(invoke(window, "selvo_window_ctl", {{"op", op}}), "selvo_window_ctl: unknown op");

  // The page goes with its window, so the answer is not awaited; the call
  // leaves after this script's own reply, which the closing would cancel.
  ASSERT_TRUE(cmdtest::run_js(window,
                              "setTimeout(() => window.__DESKWEB__.core.invoke('selvo_window_ctl', {op: 'close'}), 50);"
                              " return 'sent';"));
  EXPECT_TRUE(wait_until([] { return !world().app->get_window("ctl-state"); }));
}

// ---------------------------------------------------------------------------
// Further panel windows.

TEST(OpenWindow, NewWindowGetsFilteredLabelTitleSizeAndScript) {
  const std::string url = world().page("/game/one?level=2");
  // The label "game 1!" is expected to come out as "game1", without the space and the exclamation
  // mark, and 200 by 300 is raised to the minimum of 480 by 360.
  expect_null(invoke(main_window(), "selvo_open_window",
                     {{"url", url}, {"label", "game 1!"}, {"width", 200}, {"height", 300}}));
  auto game = world().app->get_window("game1");
  ASSERT_TRUE(game);
  ASSERT_TRUE(cmdtest::wait_page_ready(*game, url));
  auto state = game->state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->title, "سلوو");
  EXPECT_TRUE(wait_until([&] { return has_size(*game, 480, 360); }));
  // The script in the new window carries the panel's address, not the one this window was opened
  // at.
  EXPECT_EQ(*cmdtest::run_js(*game, "return String(window.__QV_PANEL_URL);"), world().panel_url);

  // The same label again only brings the window forward.
  expect_null(invoke(main_window(), "selvo_open_window",
                     {{"url", world().page("/elsewhere")}, {"label", "game1"}, {"title", "new"}}));
  // The second call's address and title must both be ignored, since the window already exists.
  EXPECT_EQ(page_url(*game), url);
  EXPECT_EQ(game->state()->title, "سلوو");
  ASSERT_TRUE(game->close());
}

TEST(OpenWindow, DefaultsAndEmptyTitle) {
  expect_null(invoke(main_window(), "selvo_open_window", {{"url", world().page("/plain")}}));
  auto plain = world().app->get_window("selvo-game");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(wait_until([&] { return has_size(*plain, 1280, 800); }));
  EXPECT_EQ(plain->state()->title, "سلوو");
  ASSERT_TRUE(plain->close());

  // An empty title counts as given and stays empty, unlike the missing one above, which gets the
  // default.
  expect_null(invoke(main_window(), "selvo_open_window",
                     {{"url", world().page("/untitled")}, {"label", "untitled"}, {"title", ""}}));
  auto untitled = world().app->get_window("untitled");
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->state()->title, "");
  ASSERT_TRUE(untitled->close());
}

TEST(OpenWindow, RefusesForeignAndBadAddresses) {
  const std::string http_url = "http://localhost:" + std::to_string(world().port) + "/app/tarnis";
  struct Case {
    std::string url, error;
  };
  const Case cases[] = {
      {http_url, "selvo_open_window: foreign host refused"},
      {world().other_host_url, "selvo_open_window: foreign host refused"},
      {"https://localhost.evil.test/", "selvo_open_window: foreign host refused"},
      {"a few plain words", "selvo_open_window: bad address"},
      {"https://", "selvo_open_window: bad address"},
  };
  for (const auto& c : cases)
    expect_error(invoke(main_window(), "selvo_open_window", {{"url", c.url}, {"label", "refused"}}), c.error);
  // The cases share one label, so a single look-up covers them.
  EXPECT_FALSE(world().app->get_window("refused"));
}

// ---------------------------------------------------------------------------
// A second process of the program (here: this test binary, which records
// its arguments when started with one address).

TEST(OpenAppWindow, StartsTheProgramWithTheNormalisedAddress) {
  const std::string port = std::to_string(world().port);
  struct Case {
    std::string url, argument;
  };
  // The scheme and host become lower case, the space becomes %20, and "/x/../y" shrinks to "/y"
  // with its fragment kept. Port 1 and the missing port show that the port plays no part in
  // deciding whether a host is foreign.
  const Case cases[] = {
      {"HTTPS://LocalHost:" + port + "/app/other?q=a b", "https://localhost:" + port + "/app/other?q=a%20b"},
      {"https://localhost:1/x/../y#top", "https://localhost:1/y#top"},
      {"https://localhost/", "https://localhost/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto before = records(child_record()).size();
    expect_null(invoke(main_window(), "selvo_open_app_window", {{"url", c.url}}));
    // The child is a process of its own and may write after the command has answered, so its
    // record is waited for. Counting from `before` then picks the record of this case.
    ASSERT_TRUE(wait_until([&] { return records(child_record()).size() > before; }));
    EXPECT_EQ(records(child_record()).at(before), std::vector<std::string>{c.argument});
  }
}

TEST(OpenAppWindow, RefusesForeignAndBadAddresses) {
  const std::string port = std::to_string(world().port);
  struct Case {
    std::string url, error;
  };
  // These errors carry no command name, unlike those of selvo_open_window.
  const Case cases[] = {
      {"http://localhost:" + port + "/", "foreign host refused"},
      {world().other_host_url, "foreign host refused"},
      {"a few plain words", "bad address"},
  };
  const auto before = records(child_record()).size();
  for (const auto& c : cases) expect_error(invoke(main_window(), "selvo_open_app_window", {{"url", c.url}}), c.error);
  EXPECT_EQ(records(child_record()).size(), before);
}

// ---------------------------------------------------------------------------
// Run with SELVO_TEST_NO_SPEECH=1: no spd-say on the search path.

TEST(SpeechAbsent, NoBackend) {
  const auto available = invoke(main_window(), "tts_available");
  ASSERT_TRUE(available.ok) << available.error;
  EXPECT_EQ(available.value, Json(false));
  expect_error(invoke(main_window(), "tts_speak", {{"text", "hello"}}), "no tts backend");
  // Without a backend a stop still answers null, whereas speaking is an error.
  expect_null(invoke(main_window(), "tts_stop"));
  // A missing text is still the extraction's answer, before the backend is looked for.
  EXPECT_NE(invoke(main_window(), "tts_speak").error, "no tts backend");

  // Installed later: speaking notices it at once, the availability answer stays.
  write_speech_standin(world().tmp + "/bin-no-speech");
  expect_null(invoke(main_window(), "tts_speak", {{"text", "now"}}));
  // The two records are the stop and the speech of this one call, as the earlier calls found no
  // spd-say to run. The count is absolute, so this run needs a speech record that starts out
  // empty.
  EXPECT_TRUE(wait_until([] { return records(speech_record()).size() == 2; }));
  EXPECT_EQ(invoke(main_window(), "tts_available").value, Json(false));
}

}  // namespace

// Plays two parts: a child started with one web address only records it, while a normal start
// prepares the search path and runs the tests inside the application. The variable alone does not
// decide, so a test run that inherits it still works when its argument is, say, a GoogleTest flag.
int main(int argc, char** argv) {
  // Started by selvo_open_app_window: record the arguments and end.
  if (const char* record = std::getenv("SELVO_TEST_CHILD_RECORD"); record && argc == 2 &&
                                                                    std::string_view(argv[1]).starts_with("http")) {
    std::ofstream out(record, std::ios::app);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\0';
    out << '\n';
    return 0;
  }
  const char* tmp = std::getenv("TMPDIR");
  world().tmp = tmp ? tmp : "/tmp";
  // Child processes inherit this variable, which sends them into the branch above. world().tmp has
  // to be set by now, because child_record() is built from it.
  setenv("SELVO_TEST_CHILD_RECORD", child_record().c_str(), 1);
  std::string filter;
  if (const char* off = std::getenv("SELVO_TEST_NO_SPEECH"); off && std::string_view(off) == "1") {
    // The test without speech needs a process of its own: the availability answer is expected to
    // stay the same for the whole run, and the search path is chosen once, here.
    filter = "SpeechAbsent.*";
    world().path_for_app = write_path_without_speech();
  } else {
    // A leading minus makes a GoogleTest filter exclude what follows, so everything else runs.
    filter = "-SpeechAbsent.*";
    const char* path = std::getenv("PATH");
    world().path_for_app = write_speech_standin(world().tmp + "/bin") + ":" + (path ? path : "/usr/bin:/bin");
  }
  return cmdtest::run_tests_in_app(argc, argv, filter);
}
