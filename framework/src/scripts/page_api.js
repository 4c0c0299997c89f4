// The page-global object of the framework. Runs in the page's own world, in
// the top frame only, before any script of the page. Calls travel as window
// messages to the channel relay, which lives in a script world the page
// cannot reach; the relay answers the same way.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__DESKWEB__')) return;
  const self = window;
  const origin = self.location.origin;
  const target = origin === 'null' ? '*' : origin;
  // Taken now, before page scripts could replace them.
  const post = self.postMessage.bind(self);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const KEY = '__fw_channel__';
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  const textOf = (err) => (err && err.message !== undefined ? String(err.message) : String(err));

  self.addEventListener('message', (e) => {
    if (e.source !== self || e.origin !== origin) return;
    const m = e.data;
    if (!m || typeof m !== 'object') return;
    if (m[KEY] === 'reply') {
      const p = pending.get(m.id);
      if (!p) return;
      pending.delete(m.id);
      if (!m.ok) {
        p.reject(String(m.error));
        return;
      }
      let value;
      try {
        value = typeof m.json === 'string' ? parse(m.json) : null;
      } catch (err) {
        p.reject('invalid answer: ' + textOf(err));
        return;
      }
      p.resolve(value);
    } else if (m[KEY] === 'event') {
      const handlers = listeners.get(m.event);
      if (!handlers) return;
      let payload;
      try {
        payload = parse(m.json);
      } catch (_) {
        return;
      }
      for (const [id, handler] of [...handlers]) {
        try {
          handler({ event: m.event, id, payload });
        } catch (err) {
          console.error(err);
        }
      }
    }
  });

  // Raw bytes go as one Uint8Array that covers exactly the payload, so the
  // structured clone copies no more than that.
  const bytesOf = (args) => {
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    const whole = args.byteOffset === 0 && args.byteLength === args.buffer.byteLength;
    return whole ? new Uint8Array(args.buffer)
                 : new Uint8Array(args.buffer.slice(args.byteOffset, args.byteOffset + args.byteLength));
  };

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      const msg = { [KEY]: 'invoke', id, cmd: String(cmd) };
      try {
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) msg.bytes = bytesOf(args);
        else msg.json = stringify(args === undefined ? {} : args);
      } catch (err) {
        reject(textOf(err));
        return;
      }
      pending.set(id, { resolve, reject });
      try {
        post(msg, target);
      } catch (err) {
        pending.delete(id);
        reject(textOf(err));
      }
    });
  }

  const dropListener = (name, id) => {
    const handlers = listeners.get(name);
    if (!handlers) return;
    handlers.delete(id);
    if (handlers.size === 0) listeners.delete(name);
  };

  const event = {
    // Listeners live here; native only learns the name so the access check
    // decides whether this page may listen at all.
    listen(name, handler) {
      const id = nextId++;
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, handler);
      return invoke('event.listen', { event: name, handler: id }).then(
        () => () => event.unlisten(name, id),
        (err) => {
          dropListener(name, id);
          throw err;
        });
    },
    unlisten(name, id) {
      dropListener(name, id);
      return invoke('event.unlisten', { event: name, id });
    },
    emit(name, payload) {
      return invoke('event.emit', { event: name, payload: payload === undefined ? null : payload });
    },
    emitTo(targetLabel, name, payload) {
      return invoke('event.emit_to',
                    { target: targetLabel, event: name, payload: payload === undefined ? null : payload });
    },
  };

  Object.defineProperty(self, '__DESKWEB__', {
    value: Object.freeze({ core: Object.freeze({ invoke }), event: Object.freeze(event) }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
