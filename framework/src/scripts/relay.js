// The command relay. Runs in the framework's own script world, in the top
// frame only: the page and its child frames have no message handler, so the
// only road to native code is a call event that a script of this document
// dispatched on its own window (a cross-origin frame cannot dispatch events
// on it). framework/README.md ("The channel's wire format") has the shapes
// of calls, answers and events.
//
// A call's detail is one string, which crosses script worlds without the
// copy a window message makes of its data. To native code a call goes as
// one text when it can, since every property native code reads off a
// message costs more than reading one text; long texts go apart, so native
// code can take each without converting it.
(() => {
  'use strict';
  const self = window;
  const handlers = self.webkit && self.webkit.messageHandlers;
  const channel = handlers && handlers.fw;
  if (!channel) return;
  // The document's own origin: "null" for an opaque one (a sandboxed
  // document), whatever its address, and native code refuses those.
  const origin = self.origin;
  // Answers go to the document this relay was injected into: the window
  // proxy outlives a navigation, the document does not.
  const doc = self.document;
  const dispatchAnswer = self.EventTarget.prototype.dispatchEvent;
  const Answer = self.CustomEvent;
  const initAnswer = Answer.prototype.initCustomEvent;
  const ANSWER = '__fw_channel__:answer';
  // One event object serves every answer (a new one per answer costs more
  // than the rest of the way back); an answer sent while another is being
  // dispatched gets one of its own.
  let spare = null;
  const answer = (text) => {
    let e = spare;
    spare = null;
    if (e) initAnswer.call(e, ANSWER, false, false, text);
    else e = new Answer(ANSWER, { detail: text });
    dispatchAnswer.call(doc, e);
    spare = e;
  };
  const textOf = (err) => (err && err.message !== undefined ? String(err.message) : String(err));
  // Native code reads a text as UTF-8, which stops at an unpaired
  // surrogate: a call with such a text is refused whole, never cut, with the
  // answer a JSON text that does not parse gets.
  const wellFormed = typeof String.prototype.isWellFormed === 'function'
    ? (text) => text.isWellFormed()
    : (text) => !/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(text);
  const notWhole = 'command arguments are not valid JSON';

  // The text of the field at `at` and where the next one starts, or null.
  const fieldAt = (d, at) => {
    const space = d.indexOf(' ', at);
    const length = Number(d.slice(at, space));
    if (space < 0 || !Number.isInteger(length) || length < 0 || space + 1 + length > d.length) return null;
    return [d.substr(space + 1, length), space + 1 + length];
  };

  self.addEventListener('__fw_channel__:call', (e) => {
    const d = e.detail;
    if (e.target !== self || typeof d !== 'string') return;
    const a = d.indexOf(' ');
    const kind = d.charAt(a + 1);
    if (a <= 0 || d.charAt(a + 2) !== ' ' || (kind !== 'j' && kind !== 'b' && kind !== 't')) return;
    const command = fieldAt(d, a + 3);
    if (!command) return;
    const id = Number(d.slice(0, a));
    const name = command[0];
    const rest = command[1];
    // The document's own origin goes along: native code refuses the call
    // when it is opaque or when the webview's address already belongs to
    // another document (a navigation that has started but not yet replaced
    // this page).
    let call;
    if (kind !== 't' && name.indexOf('\n') < 0) {
      call = kind + origin + '\n' + name + '\n' + d.slice(rest);
    } else if (kind === 'j') {
      call = { cmd: name, origin, json: d.slice(rest) };
    } else if (kind === 'b') {
      call = { cmd: name, origin, base64: d.slice(rest) };
    } else {
      call = { cmd: name, origin };
      const json = fieldAt(d, rest);
      if (!json) return;
      call.json = json[0];
      call.texts = [];
      for (let at = json[1]; at < d.length;) {
        const key = fieldAt(d, at);
        const text = key && fieldAt(d, key[1]);
        if (!text) return;
        call.texts.push(key[0], text[0]);
        at = text[1];
      }
    }
    // Each text native code reads is checked; the one-text form joins its
    // parts with line breaks, so a lone surrogate in a part stays lone there.
    const whole = typeof call === 'string' ? wellFormed(call)
      : wellFormed(name) && wellFormed(kind === 'b' ? call.base64 : call.json) &&
        (!call.texts || call.texts.every(wellFormed));
    (whole ? channel.postMessage(call) : Promise.reject(new Error(notWhole))).then(
      (json) => answer('r' + id + ' ' + json),
      (err) => answer('x' + id + ' ' + textOf(err)));
  });

  // Native code delivers events through this function (evaluated in this world).
  Object.defineProperty(self, '__fwDeliverEvent', {
    value: (event, json) => answer('e' + event.length + ' ' + event + json),
    writable: false,
    configurable: false,
  });
})();
