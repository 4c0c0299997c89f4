// The page-global object of the framework. Runs in the page's own world, in
// the top frame only, before any script of the page. Calls travel as window
// events to the channel relay, which lives in a script world the page
// cannot reach (framework/README.md has the wire format); the relay answers
// with events on this document.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__DESKWEB__')) return;
  const self = window;
  // Taken now, before page scripts could replace them.
  const dispatch = self.dispatchEvent.bind(self);
  const CallEvent = self.CustomEvent;
  const initCall = CallEvent.prototype.initCustomEvent;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const keysOf = Object.keys;
  const protoOf = Object.getPrototypeOf;
  const hasOwn = Object.prototype.hasOwnProperty;
  const create = Object.create;
  const toBase64 = Uint8Array.prototype.toBase64;
  const fromCharCode = String.fromCharCode;
  const btoa = self.btoa.bind(self);
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  const textOf = (err) => (err && err.message !== undefined ? String(err.message) : String(err));

  // Answers and events arrive as one string (framework/README.md has their form),
  // dispatched by the relay on this document.
  const doc = self.document;
  const settle = (id, ok, text) => {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (!ok) {
      p.reject(text);
      return;
    }
    let value;
    try {
      value = parse(text);
    } catch (err) {
      p.reject('invalid answer: ' + textOf(err));
      return;
    }
    p.resolve(value);
  };
  const deliver = (name, text) => {
    const handlers = listeners.get(name);
    if (!handlers) return;
    let payload;
    try {
      payload = parse(text);
    } catch (_) {
      return;
    }
    for (const [id, handler] of [...handlers]) {
      try {
        handler({ event: name, id, payload });
      } catch (err) {
        console.error(err);
      }
    }
  };
  doc.addEventListener('__fw_channel__:answer', (e) => {
    const d = e.detail;
    if (e.target !== doc || typeof d !== 'string') return;
    const space = d.indexOf(' ');
    if (space < 0) return;
    const head = d.charAt(0);
    const number = Number(d.slice(1, space));
    if (head === 'e') deliver(d.substr(space + 1, number), d.slice(space + 1 + number));
    else if (head === 'r' || head === 'x') settle(number, head === 'r', d.slice(space + 1));
  });

  // Raw bytes go as base64 text (typed arrays do not survive the trip to
  // native code as such), in native-sized steps: no JavaScript work per byte.
  const base64Of = (args) => {
    const bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
                                              : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    if (typeof toBase64 === 'function') return toBase64.call(bytes);
    const parts = [];
    const step = 0x8000;
    for (let i = 0; i < bytes.length; i += step) parts.push(fromCharCode.apply(null, bytes.subarray(i, i + step)));
    return btoa(parts.join(''));
  };

  // Top-level strings at least this long travel apart from the JSON text:
  // native code can take a long base64 text without converting it first.
  const LONG_TEXT = 16384;
  const field = (text) => text.length + ' ' + text;

  // The kind and the arguments part of a call's detail, "j" or "t". Only
  // plain objects are split; their own enumerable properties are read once,
  // as JSON.stringify would read them.
  const argumentsOf = (args) => {
    if (args === null || typeof args !== 'object' || Array.isArray(args) || hasOwn.call(args, 'toJSON')) {
      return ['j', stringify(args)];
    }
    const proto = protoOf(args);
    if (proto !== Object.prototype && proto !== null) return ['j', stringify(args)];
    const rest = create(null);
    let texts = '';
    for (const key of keysOf(args)) {
      const value = args[key];
      if (typeof value === 'string' && value.length >= LONG_TEXT) texts += field(key) + field(value);
      else rest[key] = value;
    }
    return texts ? ['t', field(stringify(rest)) + texts] : ['j', stringify(rest)];
  };

  // One event object carries every call, as in the relay; a call made while
  // another is being dispatched gets one of its own.
  const CALL = '__fw_channel__:call';
  let spare = null;
  const sendCall = (detail) => {
    let e = spare;
    spare = null;
    if (e) initCall.call(e, CALL, false, false, detail);
    else e = new CallEvent(CALL, { detail });
    try {
      dispatch(e);
    } finally {
      spare = e;
    }
  };

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      const name = String(cmd);
      let kind, body;
      try {
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) [kind, body] = ['b', base64Of(args)];
        else [kind, body] = argumentsOf(args === undefined ? {} : args);
      } catch (err) {
        reject(textOf(err));
        return;
      }
      pending.set(id, { resolve, reject });
      try {
        // Joined strings stay a rope until the relay reads them: long texts
        // are not copied here.
        sendCall(id + ' ' + kind + ' ' + field(name) + body);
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
