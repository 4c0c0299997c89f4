// The command relay. Runs in the framework's own script world, in the top
// frame only: the page and its child frames have no message handler, so the
// only road to native code is a window message that this document posted to
// itself. Messages from child frames (another source) or from another origin
// are ignored.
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
  // Base64 in native-sized steps: no JavaScript work per byte.
  const base64Of = (bytes) => {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    const parts = [];
    const step = 0x8000;
    for (let i = 0; i < bytes.length; i += step)
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + step)));
    return self.btoa(parts.join(''));
  };
  const textOf = (err) => (err && err.message !== undefined ? String(err.message) : String(err));

  self.addEventListener('message', (e) => {
    if (e.source !== self || e.origin !== origin) return;
    const m = e.data;
    if (!m || typeof m !== 'object' || m[KEY] !== 'invoke' || typeof m.cmd !== 'string') return;
    // The document's own origin goes along: native code refuses the call
    // when the webview's address already belongs to another document (a
    // navigation that has started but not yet replaced this page).
    const call = { cmd: m.cmd, origin };
    if (m.bytes instanceof Uint8Array) call.base64 = base64Of(m.bytes);
    else if (typeof m.json === 'string') call.json = m.json;
    else return;
    const id = m.id;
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
