// The command relay. Runs in the framework's own script world, in the top
// frame only: the page and its child frames have no message handler, so the
// only road to native code is a call event that a script of this document
// dispatched on its own window (a cross-origin frame cannot dispatch events
// on it).
//
// A call is a window event whose detail is one string: a string crosses
// script worlds as it is, without the copy a window message makes of its
// data, so a long argument text is not copied on the way. The detail is
// "<id> <kind> <command length> <command><arguments>", kind "j" for a JSON
// text and "b" for base64 bytes. Answers and events go back to the page as
// window messages, in the order they arrive.
(() => {
  'use strict';
  const self = window;
  const handlers = self.webkit && self.webkit.messageHandlers;
  const channel = handlers && handlers.fw;
  if (!channel) return;
  const origin = self.location.origin;
  const target = origin === 'null' ? '*' : origin;
  const KEY = '__fw_channel__';
  const post = (m) => {
    try {
      self.postMessage(m, target);
    } catch (_) {
      // The document is going away; nobody waits for this answer any more.
    }
  };
  const textOf = (err) => (err && err.message !== undefined ? String(err.message) : String(err));

  self.addEventListener('__fw_channel__:call', (e) => {
    const d = e.detail;
    if (e.target !== self || typeof d !== 'string') return;
    const a = d.indexOf(' ');
    const kind = d.charAt(a + 1);
    const b = a + 2;
    if (a <= 0 || d.charAt(b) !== ' ' || (kind !== 'j' && kind !== 'b')) return;
    const c = d.indexOf(' ', b + 1);
    const length = Number(d.slice(b + 1, c));
    if (c < 0 || !Number.isInteger(length) || c + 1 + length > d.length) return;
    const id = Number(d.slice(0, a));
    // The document's own origin goes along: native code refuses the call
    // when the webview's address already belongs to another document (a
    // navigation that has started but not yet replaced this page).
    const call = { cmd: d.substr(c + 1, length), origin };
    if (kind === 'j') call.json = d.slice(c + 1 + length);
    else call.base64 = d.slice(c + 1 + length);
    channel.postMessage(call).then(
      (json) => post({ [KEY]: 'reply', id, ok: true, json }),
      (err) => post({ [KEY]: 'reply', id, ok: false, error: textOf(err) }));
  });

  // Native code delivers events through this function (evaluated in this world).
  Object.defineProperty(self, '__fwDeliverEvent', {
    value: (event, json) => post({ [KEY]: 'event', event, json }),
    writable: false,
    configurable: false,
  });
})();
