// The command relay. Runs in the framework's own script world, in the top
// frame only: the page and its child frames have no message handler, so the
// only road to native code is a call event that a script of this document
// dispatched on its own window (a cross-origin frame cannot dispatch events
// on it).
//
// A call is a window event whose detail is one string: a string crosses
// script worlds as it is, without the copy a window message makes of its
// data, so a long argument text is not copied on the way. The detail is
// "<id> <kind> <command field><arguments>", where a field is
// "<length> <text>"; kind "j": the arguments are a JSON text; "b": base64
// bytes; "t": a field with the JSON text of the other arguments, then a key
// field and a text field for each top-level string argument sent apart.
// Answers and events go back, in the order they arrive, as an event on this
// document whose detail is one string: "r<id> <JSON text>" for an answer,
// "x<id> <error text>" for a refusal, "e<field of the event name><JSON
// text>" for an event. An event dispatched on the document reaches only
// this document, and is delivered at once (a window message waits for a
// task of its own).
//
// To native code a call goes as one string when it can, since every
// property native code reads off a message costs more than reading one
// text: "<kind><origin>\n<command>\n<arguments>", kind "j" or "b" as above
// (an origin never holds a line break; a command that does goes as an
// object). Long texts sent apart go as {cmd, origin, json, texts: [key,
// text, ...]}, so native code can take each without converting it.
(() => {
  'use strict';
  const self = window;
  const handlers = self.webkit && self.webkit.messageHandlers;
  const channel = handlers && handlers.fw;
  if (!channel) return;
  const origin = self.location.origin;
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
    // when the webview's address already belongs to another document (a
    // navigation that has started but not yet replaced this page).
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
    channel.postMessage(call).then(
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
