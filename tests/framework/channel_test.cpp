// The page-to-native channel: page scripts, invoke answers, the access
// check, child frames, events and large arguments.
#include <gtest/gtest.h>

#include <glib.h>

#include <optional>
#include <set>
#include <thread>

#include "support/app_harness.hpp"
#include "support/page_server.hpp"

namespace {

using namespace support;

// Runs one window on `url` and returns the first report of its page.
std::optional<Json> first_report(Harness& h, const std::string& url, std::vector<std::string> scripts = {}) {
  // Stays empty if the page sends no report, so callers assert on it before reading.
  std::optional<Json> got;
  auto result = h.run(
      [&](fw::AppHandle& app) -> fw::Status {
        auto w = app.build_window(window_at("main", url, std::move(scripts)));
        // Turns a window that could not be built into a setup error, which ends the run with that
        // message instead of waiting for a page that was not loaded.
        if (!w) return fw::fail(w.error());
        return {};
      },
      [&](fw::AppHandle app) {
        // Takes one report only. The exit follows whether or not a report came, so a silent page
        // fails the caller's check and does not keep the loop running.
        got = h.reports.next();
        app.exit(0);
      });
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
  // one. The test of result below guards the dereference for the same reason.
  EXPECT_TRUE(result) << result.error();
  if (result) {
    EXPECT_EQ(*result, 0);
  }
  return got;
}

// handMade(rest): the next call leaves with `rest` as everything after its id
// in the relay's detail (a call that no page API makes), and its answer
// comes back to that call's promise. field(text) is one field of a detail.
const std::string kHandMade = R"(<script>
  const field = (t) => t.length + ' ' + t;
  const handMade = (rest) => {
    addEventListener('__fw_channel__:call', (e) => {
      e.stopImmediatePropagation();
      const id = e.detail.slice(0, e.detail.indexOf(' '));
      dispatchEvent(new CustomEvent('__fw_channel__:call', {detail: id + ' ' + rest}));
    }, {capture: true, once: true});
    return window.__DESKWEB__.core.invoke('swapped');
  };
  const outcome = (p) => p.then((ok) => ({ok}), (error) => ({error}));
  const invoke = (cmd, args) => window.__DESKWEB__.core.invoke(cmd, args);
  const LONG = 16384;
</script>)";

// Answers "echo" with its arguments (raw bytes as a list), and records every
// call that reaches it.
fw::CommandHandler recording_echo(std::vector<std::string>& handled) {
  // The handler keeps a reference to the caller's list, so the list must outlive the run.
  return [&handled](fw::CommandCall call) {
    // Returning false declines the call. Reports are declined before they are recorded, so they
    // still arrive as reports and do not show up in the lists that tests compare.
    if (call.command() == "report") return false;
    handled.push_back(call.command());
    if (call.command() != "echo") return false;
    // The payload holds either JSON or raw bytes. Json(payload) copies the first as it is and
    // makes a list of numbers of the second.
    std::visit([&](const auto& payload) { call.resolve(Json(payload)); }, call.payload());
    return true;
  };
}

TEST(Channel, InitScriptRunsAfterTheFrameworkScriptsBeforeThePageAndOnlyInTheTopFrame) {
  PageServer server;
  // The page pushes onto a list that only the init script creates, so an init script that ran late
  // or not at all breaks the page's script and no good report comes. The child has no such list
  // and sends up the types it sees.
  server.page("/", kReport + R"(<script>
    window.__seen.push('page');
    addEventListener('message', (e) => { if (e.data && e.data.child) report({seen: window.__seen, child: e.data.child}); });
  </script><iframe src="/child"></iframe>)");
  server.page("/child", R"(<script>
    parent.postMessage({child: {init: typeof window.__seen, api: typeof window.__DESKWEB__}}, '*');
  </script>)");
  // Both settings must give the same order, and each needs its own application because the setting
  // is made before the run.
  for (bool freeze : {false, true}) {
    Harness h;
    h.context.freeze_prototype = freeze;
    // The script notes at its own start whether the API exists and whether Object.prototype is
    // frozen. One text thus shows that both were done before it ran.
    auto got = first_report(h, server.url("/"),
                            {"window.__seen = ['init saw ' + typeof window.__DESKWEB__ +"
                             " ' (frozen: ' + Object.isFrozen(Object.prototype) + ')'];"});
    ASSERT_TRUE(got);
    const std::string init = std::string("init saw object (frozen: ") + (freeze ? "true" : "false") + ")";
    EXPECT_EQ((*got)["seen"], Json({init, "page"}));
    EXPECT_EQ((*got)["child"], Json::parse(R"({"init": "undefined", "api": "undefined"})"));
  }
}

// The page's calls go out as events to the relay in the channel's own script
// world, and the answers come back as events on the document, so each answer
// here also shows that the channel's texts cross between the two worlds both
// ways.
TEST(Channel, InvokeAnswersValuesErrorsAndTheFrameworksOwnTexts) {
  PageServer server;
  // The calls are awaited one by one, so answer i in the report belongs to call i. An error is
  // caught and stored in its place, which lets the list go on after a refusal.
  server.page("/", kReport + R"(<script>
    const calls = [
      ['echo', {a: 1, s: 'text', nested: [true, null]}],
      ['fail', {}],
      ['later', {n: 21}],
      ['drop', {}],
      ['nope', {}],
      ['denied', {}],
      ['bytes', new Uint8Array([1, 2, 250])],
      ['bytes', new Uint16Array([258]).buffer],
      ['need_text', new Uint8Array([1])],
      ['need_text', {text: 5}],
      ['need_text', {text: 'fine'}],
      ['name\nwith\nbreaks', {}],
      ['\u0646\u0627\u0645', {}],
    ];
    (async () => {
      const out = [];
      for (const [cmd, args] of calls) {
        try { out.push({ok: await window.__DESKWEB__.core.invoke(cmd, args)}); }
        catch (e) { out.push({error: e}); }
      }
      report(out);
    })();
  </script>)");
  Harness h;
  std::set<std::string> handled;
  // Refuses a single name. The set of handled commands later shows that the policy was asked
  // before the handler and not after it.
  h.context.access = [](const fw::AccessRequest& r) { return r.command != "denied"; };
  h.handler = [&](fw::CommandCall call) {
    handled.insert(call.command());
    const auto& cmd = call.command();
    if (cmd == "echo") call.resolve(std::get<Json>(call.payload()));
    else if (cmd == "fail") call.reject("it broke");
    else if (cmd == "later") {
      // Answers from a task, after the handler has returned. The lambda holds its own copy of the
      // call, which keeps the call open until the answer: 21 * 2 gives the expected 42.
      call.app().runtime().spawn([call] {
        call.resolve(std::get<Json>(call.payload())["n"].get<int>() * 2);
      });
    } else if (cmd == "drop") {
      // Known but never answered: the framework answers for it.
    } else if (cmd == "bytes") {
      // Bytes go back as a list of numbers. The Uint16Array case sends the buffer behind 258,
      // which is 0x0102, so on a little-endian machine the page gets 2, 1.
      call.resolve(std::get<std::vector<std::uint8_t>>(call.payload()));
    } else if (cmd == "need_text") {
      // Two kinds of failure are told apart: a payload of raw bytes has no keys to look in, and
      // {text: 5} has the key with a value of the wrong type.
      auto text = call.required_string("text");
      if (!text) call.reject(text.error());
      else call.resolve(*text);
    } else if (cmd == "name\nwith\nbreaks" || cmd == "نام") {
      call.resolve(cmd);  // any name reaches native code as the page wrote it
    } else return false;
    // True claims the call. That is why "drop" is answered with the text for a dropped command,
    // while "nope", which returned false, gets the text for a command not found.
    return true;
  };
  auto got = first_report(h, server.url("/"));
  ASSERT_TRUE(got);
  const Json expected = {
      {{"ok", {{"a", 1}, {"s", "text"}, {"nested", {true, nullptr}}}}},
      {{"error", "it broke"}},
      {{"ok", 42}},
      {{"error", "command drop was dropped without an answer"}},
      {{"error", fw::not_found_text("nope")}},
      {{"error", fw::refused_text("denied")}},
      {{"ok", {1, 2, 250}}},
      {{"ok", {2, 1}}},
      {{"error", "invalid args `text` for command `need_text`: command arguments are raw bytes, not a JSON object"}},
      {{"error", "invalid args `text` for command `need_text`: expected a string"}},
      {{"ok", "fine"}},
      {{"ok", "name\nwith\nbreaks"}},
      {{"ok", "نام"}},
  };
  // Must hold before the loop, which reads both lists by the same index; on failure the whole
  // report is printed.
  ASSERT_EQ(got->size(), expected.size()) << got->dump(1);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*got)[i], expected[i]) << "call " << i;
  EXPECT_FALSE(handled.contains("denied")) << "a refused call must not reach the handler";
  EXPECT_EQ(fw::refused_text("denied"), "command denied not allowed by the access policy of this window and page");
  EXPECT_EQ(fw::not_found_text("nope"), "command nope not found");
}

TEST(Channel, CrossOriginChildFrameCannotReachNativeWhileTheTopPageCan) {
  PageServer top, other;  // different ports: different origins
  // The top page makes its own call only after the child has sent its findings, and 50 ms later
  // still. A forged call that got through would thus come before "echo" in the list of checked
  // commands.
  top.page("/", kReport + "<script>const childOrigin = '" + other.origin() + R"(';
    addEventListener('message', async (e) => {
      if (e.origin !== childOrigin || !e.data || !e.data.probe) return;
      // Let anything the child forged reach the relay first.
      await new Promise((r) => setTimeout(r, 50));
      let top;
      try { top = await window.__DESKWEB__.core.invoke('echo', {from: 'top'}); } catch (err) { top = 'failed: ' + err; }
      report({probe: e.data.probe, top});
    });
  </script><iframe src=")" + other.url("/frame") + R"("></iframe>)");
  // The child tries several ways in. Touching the parent's API or document across origins throws,
  // so those attempts end in the catch branches as "blocked". postMessage is allowed between
  // origins and does not throw, so only the absence of "forged" on the native side shows that it
  // had no effect.
  other.page("/frame", R"(<script>
    const probe = {webkit: typeof window.webkit, api: typeof window.__DESKWEB__};
    // A message shaped like the page's own call, sent from this frame.
    parent.postMessage({__fw_channel__: 'invoke', id: 1, cmd: 'forged', json: '{}'}, '*');
    try { parent.dispatchEvent(new CustomEvent('__fw_channel__:call', {detail: '1 j 6 forged{}'})); }
    catch (_) { probe.parentEvent = 'blocked'; }
    try { parent.__DESKWEB__.core.invoke('forged'); probe.parentApi = 'reachable'; }
    catch (_) { probe.parentApi = 'blocked'; }
    // Answers are events on the page's document: a forged one is not for this frame to send.
    try {
      parent.document.dispatchEvent(new CustomEvent('__fw_channel__:answer', {detail: 'r1 "forged"'}));
      probe.parentAnswer = 'sent';
    } catch (_) { probe.parentAnswer = 'blocked'; }
    parent.postMessage({probe}, '*');
  </script>)");

  Harness h;
  // Records each command that the policy is asked about, whatever the handler does with it later.
  std::vector<std::string> checked;
  std::vector<std::string> origins;
  h.context.access = [&](const fw::AccessRequest& r) {
    checked.emplace_back(r.command);
    origins.push_back(r.origin.url);
    return true;
  };
  h.handler = [](fw::CommandCall call) {
    if (call.command() != "echo") return false;
    call.resolve(std::get<Json>(call.payload()));
    return true;
  };
  auto got = first_report(h, top.url("/"));
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["probe"], Json::parse(R"({"webkit": "undefined", "api": "undefined", "parentEvent": "blocked", "parentApi": "blocked", "parentAnswer": "blocked"})"));
  EXPECT_EQ((*got)["top"], Json::parse(R"({"from": "top"})"));
  // An exact list: "forged" from any of the child's attempts would be an extra entry and fail
  // here, even if its answer reached nobody.
  EXPECT_EQ(checked, (std::vector<std::string>{"echo", "report"}));
  // The policy is given the page's full address, path included, and not just its origin.
  for (const auto& o : origins) EXPECT_EQ(o, top.url("/"));
}

// A bare '%' in the page's address (a real query such as "discount=50%", or
// a fragment that a cross-origin frame sets on the top page) must not cut the
// page off from native code.
TEST(Channel, PagesWhoseAddressHoldsABarePercentStillCall) {
  PageServer top, other;
  // Two ways to get the percent sign into the address. Most cases load with it and call at once.
  // The "moved-by-frame" page first waits for hashchange, then adds a frame from the other origin
  // that sets the top address to the same one plus "#%". Only the fragment changes, so the
  // document and its listener live on and the call is made from the new address.
  top.page("/", kReport + "<script>const otherOrigin = '" + other.origin() + R"(';
    const call = async () => {
      try { return await window.__DESKWEB__.core.invoke('echo', {n: 1}); } catch (e) { return 'failed: ' + e; }
    };
    const answer = async () => report({href: location.href, echo: await call()});
    if (location.search === '?moved-by-frame') {
      addEventListener('hashchange', answer, {once: true});
      const frame = document.createElement('iframe');
      frame.src = otherOrigin + '/mover?to=' + encodeURIComponent(location.href + '#%');
      document.documentElement.appendChild(frame);
    } else {
      answer();
    }
  </script>)");
  // URLSearchParams undoes the encoding: "%23%25" at the end of the query becomes "#%" again, so
  // the address set on the top page ends in a bare percent sign.
  other.page("/mover", "<script>top.location.href = new URLSearchParams(location.search).get('to');</script>");

  // The path to load, then the address the page must show when it calls. They differ only in the
  // last case, where the frame adds the fragment.
  const std::pair<std::string, std::string> cases[] = {
      {"/?discount=50%", "/?discount=50%"},
      {"/#%", "/#%"},
      {"/?moved-by-frame", "/?moved-by-frame#%"},
  };
  for (const auto& [path, shown] : cases) {
    SCOPED_TRACE(path);
    Harness h;
    h.handler = [](fw::CommandCall call) {
      if (call.command() != "echo") return false;
      call.resolve(std::get<Json>(call.payload()));
      return true;
    };
    auto got = first_report(h, top.url(path));
    ASSERT_TRUE(got) << "the page's calls were refused";
    // Comparing href as well shows that the percent sign was still bare when the call was made,
    // and not rewritten to "%25" on the way.
    EXPECT_EQ(*got, Json({{"href", top.url(shown)}, {"echo", {{"n", 1}}}}));
  }
}

// One native event sets off a chain: n 1 makes the page emit n 2 to everyone, n 2 makes it emit n
// 3 to the window "main", and n 3 makes it stop listening, emit n 4 and then "done". The report
// sent on "done" lists what was heard, so a 4 in it would mean that the listener was still active.
TEST(Channel, EventsReachPageListenersFromNativeAndFromThePage) {
  PageServer server;
  // The page reports that it listens only after it has stored the function that ends the
  // listening. The native side waits for that report, so stop is set by the time n 3 arrives.
  server.page("/", kReport + R"(<script>
    const api = window.__DESKWEB__.event;
    const got = [];
    let stop;
    api.listen('done', () => report({got}));
    api.listen('greet', async (e) => {
      got.push(e.payload);
      if (e.payload.n === 1) api.emit('greet', {n: 2});
      else if (e.payload.n === 2) api.emitTo('main', 'greet', {n: 3});
      else if (e.payload.n === 3) {
        await stop();
        await api.emit('greet', {n: 4});  // nobody listens any more
        api.emit('done', null);
      }
    }).then((unlisten) => { stop = unlisten; report({listening: true}); });
  </script>)");
  // This page expects its listen call to be refused. If it were registered all the same, the first
  // "greet" would make it report "heard".
  server.page("/deaf", kReport + R"(<script>
    window.__DESKWEB__.event.listen('greet', () => report({deaf: 'heard'}))
      .then(() => report({deaf: 'listening'}), (err) => report({deaf: err}));
  </script>)");
  Harness h;
  // Listening is a command like any other to the policy, and the window label lets it be refused
  // for one window while the other keeps it.
  h.context.access = [](const fw::AccessRequest& r) {
    return !(r.window_label == "deaf" && r.command == "event.listen");
  };
  std::vector<Json> reports;
  auto result = h.run(
      [&](fw::AppHandle& app) -> fw::Status {
        for (auto [label, path] : {std::pair{"main", "/"}, std::pair{"deaf", "/deaf"}}) {
          auto w = app.build_window(window_at(label, server.url(path)));
          if (!w) return fw::fail(w.error());
        }
        return {};
      },
      [&](fw::AppHandle app) {
        // Both pages must have reported before the first event goes out, or the event could be
        // sent before "main" listens and the chain would not start.
        for (int i = 0; i < 2; ++i)
          if (auto r = h.reports.next()) reports.push_back(*r);
        EXPECT_TRUE(app.emit("greet", {{"n", 1}}));
        if (auto r = h.reports.next()) reports.push_back(*r);
        app.exit(0);
      });
  ASSERT_TRUE(result) << result.error();
  // A report that did not come leaves the list shorter, so this has to stop the test before the
  // entries are read by index.
  ASSERT_EQ(reports.size(), 3u);
  // The two pages load independently and may report in either order, so their reports are compared
  // as a set of texts.
  std::set<std::string> first_two{reports[0].dump(), reports[1].dump()};
  EXPECT_TRUE(first_two.contains(Json{{"listening", true}}.dump()));
  EXPECT_TRUE(first_two.contains(Json{{"deaf", fw::refused_text("event.listen")}}.dump()));
  // Tells three things at once: events from native code, from the page to everyone and from the
  // page to one window arrive in order, and n 4 finds no listener.
  EXPECT_EQ(reports[2], Json::parse(R"({"got": [{"n": 1}, {"n": 2}, {"n": 3}]})"));
}

// An answer is for the document that called: one that arrives after its page
// was replaced must not settle a call of the next document, whose call ids
// start again at 1.
TEST(Channel, AnAnswerForAReplacedDocumentDoesNotReachTheNextOne) {
  PageServer server;
  // The page leaves at once, so its call is still open when the next document makes its own call
  // with the same id.
  server.page("/", R"(<script>
    window.__DESKWEB__.core.invoke('held', {}).then((v) => {}, () => {});  // call 1
    location.href = '/next';
  </script>)");
  server.page("/next", kReport + R"(<script>
    window.__DESKWEB__.core.invoke('late', {})  // call 1 of this document
      .then((v) => report({late: v}), (e) => report({error: String(e)}));
  </script>)");
  Harness h;
  // Keeps the first call past the end of the handler. Without it the call would be dropped there
  // and answered by the framework, before the second page exists.
  std::optional<fw::CommandCall> held;
  std::vector<std::thread> answering;
  h.handler = [&](fw::CommandCall call) {
    if (call.command() == "held") {
      held.emplace(std::move(call));
    } else if (call.command() == "late") {
      // The first page's answer goes out now, this page's a little later.
      if (held) held->resolve("for the first page");
      // The delay gives the first page's answer time to arrive alone. Both calls have id 1, so if
      // the id were all that counted, the page would report "for the first page".
      answering.emplace_back([call = std::move(call)] {
        std::this_thread::sleep_for(300ms);
        call.resolve("for this page");
      });
    } else {
      return false;
    }
    return true;
  };
  auto got = first_report(h, server.url("/"));
  // The threads must be joined before the vector goes out of scope, because destroying a joinable
  // thread ends the process.
  for (auto& t : answering) t.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, Json::parse(R"({"late": "for this page"})"));
}

TEST(Channel, CarriesMegabyteArgumentsBothWays) {
  PageServer server;
  // Both payloads have 1,048,576 units: 'QUJD' is 4 characters repeated 262,144 times, and the
  // array has 1 << 20 bytes. The text makes the whole round trip, while the bytes are checked on
  // the native side and only their count comes back.
  server.page("/", kReport + R"(<script>
    const big = 'QUJD'.repeat(1 << 18);  // 1 MiB of base64 text
    const bytes = new Uint8Array(1 << 20).map((_, i) => i & 0xff);
    (async () => {
      const back = await window.__DESKWEB__.core.invoke('echo', {data: big});
      const size = await window.__DESKWEB__.core.invoke('count', bytes);
      report({same: back.data === big, length: back.data.length, size});
    })().catch((e) => report({error: String(e)}));
  </script>)");
  Harness h;
  h.handler = [](fw::CommandCall call) {
    if (call.command() == "echo") call.resolve(std::get<Json>(call.payload()));
    else if (call.command() == "count") {
      const auto& bytes = std::get<std::vector<std::uint8_t>>(call.payload());
      bool pattern = true;
      // Byte i has to be i & 0xff. The count alone would miss bytes that were changed or swapped.
      for (std::size_t i = 0; i < bytes.size(); ++i) pattern = pattern && bytes[i] == (i & 0xff);
      // A wrong byte turns the answer into a text, so the comparison of size with a number fails
      // and says why.
      call.resolve(pattern ? Json(bytes.size()) : Json("bad bytes"));
    } else return false;
    return true;
  };
  auto got = first_report(h, server.url("/"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, Json::parse(R"({"same": true, "length": 1048576, "size": 1048576})"));
}

// Native code reads each text of a call as UTF-8, which would stop at an
// unpaired surrogate: on every road such a call is refused with the one
// answer, before native code sees it, and a surrogate pair goes whole.
TEST(Channel, TextsWithALoneSurrogateAreRefusedAlikeOnEveryRoad) {
  PageServer server;
  server.page("/", kReport + kHandMade + R"(<script>
    const long = 'a'.repeat(LONG);
    const base64 = 'QUJD'.repeat(LONG / 4);
    const refused = [
      ['short text', () => invoke('echo', {text: 'x\ud800'})],
      ['long text', () => invoke('echo', {data: long + '\ud800'})],
      ['long base64 text', () => invoke('echo', {data: base64 + '\ud800'})],
      ['key of a long text', () => invoke('echo', {['data\ud800zz']: long})],
      ['name, one-text form', () => invoke('echo\ud800', {})],
      ['name, object form', () => invoke('echo\ud800\n', {})],
      ['JSON text', () => handMade('j ' + field('echo') + '{"a":"x"}\ud800')],
      ['JSON text, object form', () => handMade('j ' + field('echo\n') + '{}\udc00')],
      ['base64 bytes', () => handMade('b ' + field('echo') + 'AQL6\ud800')],
      ['long text', () => handMade('t ' + field('echo') + field('{}') + field('data') + field(long + '\udfff'))],
      // Whole in the detail, split by its fields.
      ['pair split by name and JSON text', () => handMade('j ' + field('echo\ud83d') + '\ude00{}')],
      ['pair split by key and text', () => handMade('t ' + field('echo') + field('{}') + field('data\ud83d') +
                                                    field('\ude00' + long))],
    ];
    const whole = [
      ['long text', {data: long + '\ud83d\ude00'}],
      ['key of a long text', {['data\ud83d\ude00']: long}],
      ['short text', {text: '\ud83d\ude00'}],
    ];
    (async () => {
      const out = {refused: [], whole: []};
      for (const [road, call] of refused) out.refused.push([road, await outcome(call())]);
      for (const [road, args] of whole) {
        const got = await outcome(invoke('echo', args));
        out.whole.push([road, got.ok ? JSON.stringify(got.ok) === JSON.stringify(args) : got]);
      }
      report(out);
    })();
  </script>)");
  Harness h;
  std::vector<std::string> handled, checked;
  h.handler = recording_echo(handled);
  // Records what the policy is asked, to show how far a refused call gets.
  h.context.access = [&](const fw::AccessRequest& r) {
    checked.emplace_back(r.command);
    return true;
  };
  auto got = first_report(h, server.url("/"));
  ASSERT_TRUE(got);
  for (const auto& refusal : (*got)["refused"]) {
    // The same text is expected on each road, even where the bad character is in the command name
    // and not in the arguments.
    EXPECT_EQ(refusal[1], Json({{"error", "command arguments are not valid JSON"}})) << refusal[0];
  }
  // Keeps the loop above from passing on an empty or shortened list.
  EXPECT_EQ((*got)["refused"].size(), 12u);
  EXPECT_EQ((*got)["whole"], Json::parse(R"([["long text", true], ["key of a long text", true], ["short text", true]])"));
  // Only the whole calls reached native code; the short text was refused there.
  EXPECT_EQ(handled, (std::vector<std::string>{"echo", "echo", "echo"}));
  // The three echoes are the whole calls. The refused ones are missing here as well, so they were
  // turned away before the policy was asked.
  EXPECT_EQ(checked, (std::vector<std::string>{"echo", "echo", "echo", "report"}));
}

// Nothing a page sends may nest deep enough to overflow a recursion in
// native code (copying the value, turning it back into text for an event).
TEST(Channel, ArgumentsNestedTooDeeplyAreRefusedAndTheChannelGoesOn) {
  PageServer server;
  // The limit counts the object around the value: an array of 999 levels inside {deep: ...} makes
  // 1000 and is answered, and one of 1000 makes 1001 and is refused. The payload of an event is
  // one level down in the same way. The cases with a long text check that the count is the same
  // when a text is sent apart from the JSON.
  server.page("/", kReport + kHandMade + R"(<script>
    const nested = (levels, inner = '0') => '['.repeat(levels) + inner + ']'.repeat(levels);
    const value = (levels, inner) => JSON.parse(nested(levels, inner));
    const long = '"' + 'a'.repeat(LONG) + '"';
    const cases = [
      ['1000 levels', () => invoke('echo', value(1000))],
      ['1001 levels', () => invoke('echo', value(1001))],
      ['1000 levels, long text', () => invoke('echo', value(1000, long))],
      ['1001 levels, long text', () => invoke('echo', value(1001, long))],
      ['1000 levels beside a text sent apart', () => invoke('echo', {deep: value(999), data: JSON.parse(long)})],
      ['1001 levels beside a text sent apart', () => invoke('echo', {deep: value(1000), data: JSON.parse(long)})],
      ['an event of 1000 levels', () => window.__DESKWEB__.event.emit('deep', value(999))],
      // 50,000 levels ended the shell; this process, 100,000.
      ...[50000, 200000].map((levels) => ['an event of ' + levels + ' levels', () => handMade(
        'j ' + field('event.emit') + '{"event": "deep", "payload": ' + nested(levels) + '}')]),
      ['the next call', () => invoke('echo', {n: 1})],
    ];
    (async () => {
      const out = [];
      for (const [label, call] of cases) {
        const got = await outcome(call());
        out.push([label, got.error === undefined ? 'answered' : got.error]);
      }
      report(out);
    })();
  </script>)");
  Harness h;
  std::vector<std::string> handled;
  h.handler = recording_echo(handled);
  auto got = first_report(h, server.url("/"));
  ASSERT_TRUE(got) << "the shell did not go on";
  const std::string too_deep = "command arguments are nested too deeply (more than 1000 levels)";
  // Json::array is needed here: a braced list whose items are pairs starting with a string would
  // be read as an object, with the labels as its keys.
  const Json expected = Json::array({
      {"1000 levels", "answered"},
      {"1001 levels", too_deep},
      {"1000 levels, long text", "answered"},
      {"1001 levels, long text", too_deep},
      {"1000 levels beside a text sent apart", "answered"},
      {"1001 levels beside a text sent apart", too_deep},
      {"an event of 1000 levels", "answered"},
      {"an event of 50000 levels", too_deep},
      {"an event of 200000 levels", too_deep},
      {"the next call", "answered"},
  });
  EXPECT_EQ(*got, expected);
  // Four echoes: the three with exactly 1000 levels and the small one at the end. The refused ones
  // did not reach the handler, and the events do not go through it.
  EXPECT_EQ(handled, (std::vector<std::string>{"echo", "echo", "echo", "echo"}));
}

// A long canonical base64 text reaches the handler already decoded by the
// engine that held it, so it was never turned into UTF-8 text; any other
// long text arrives as text. A key sent twice keeps its last text, as a
// repeated JSON key keeps its last value.
TEST(Channel, LongCanonicalBase64ArrivesDecodedAndTheLastTextOfAKeyWins) {
  PageServer server;
  // bytes(seed) has 3 * 16384 = 49,152 bytes, which make 65,536 base64 characters without padding.
  // The wrapped form holds the same bytes with line breaks, so it is not canonical, and the short
  // form has only 400 characters. Each row ends with the decoded form and the text expected, where
  // null means that no decoded bytes were handed over.
  server.page("/", kReport + kHandMade + R"(<script>
    const bytes = (seed) => new Uint8Array(3 * LONG).map((_, i) => (i * 7 + seed) & 0xff);
    const canonical = bytes(1).toBase64(), other = bytes(2).toBase64();
    const wrapped = canonical.match(/.{1,76}/g).join('\n');
    const short = bytes(3).subarray(0, 300).toBase64();
    const twice = (first, second, json = '{}') => handMade('t ' + field('inspect') + field(json) +
                                                           field('data') + field(first) + field('data') + field(second));
    const cases = [
      ['canonical', () => invoke('inspect', {data: canonical}), canonical, canonical],
      ['wrapped', () => invoke('inspect', {data: wrapped}), null, wrapped],
      ['short', () => invoke('inspect', {data: short}), null, short],
      ['canonical twice', () => twice(canonical, other), other, other],
      ['canonical, then wrapped', () => twice(canonical, wrapped), null, wrapped],
      ['wrapped, then canonical', () => twice(wrapped, other), other, other],
      ['over a JSON key', () => twice(wrapped, other, '{"data": "AAAA"}'), other, other],
    ];
    (async () => {
      const out = [];
      for (const [label, call, decoded, text] of cases) {
        const got = await outcome(call());
        out.push([label, got.ok ? got.ok.decoded === decoded && got.ok.text === text : got]);
      }
      report(out);
    })();
  </script>)");
  Harness h;
  h.handler = [](fw::CommandCall call) {
    if (call.command() != "inspect") return false;
    // Asked before anything reads the text, which would make it again.
    Json decoded = nullptr;
    // Empty when the text arrived as text. In the row "canonical, then wrapped" it must be empty
    // too: bytes decoded from the first text may not outlive the second one.
    if (auto bytes = call.decoded_base64("data")) {
      // Encoding the bytes again gives a text without line breaks that the page can compare with
      // its own. g_autofree releases it at the end of this block, after decoded has taken its
      // copy.
      g_autofree char* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size());
      decoded = text;
    }
    // Asking for the text must work in both cases: where only decoded bytes arrived, it has to
    // give back the same characters that the page sent.
    auto text = call.required_string("data");
    call.resolve({{"decoded", decoded}, {"text", text ? *text : text.error()}});
    return true;
  };
  auto got = first_report(h, server.url("/"));
  ASSERT_TRUE(got);
  // A row is true only if both the decoded form and the text matched. A call that failed puts its
  // error in the row instead.
  EXPECT_EQ(*got, Json::parse(R"([["canonical", true], ["wrapped", true], ["short", true], ["canonical twice", true],
                                  ["canonical, then wrapped", true], ["wrapped, then canonical", true],
                                  ["over a JSON key", true]])"));
}

}  // namespace
