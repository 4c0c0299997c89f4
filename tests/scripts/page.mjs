// A small stand-in for a browser page: window, location, document.referrer,
// sessionStorage, postMessage and the framework's page-global object. The page
// script runs in its own vm context with this window as its global, so the
// tests exercise the exact text the program embeds.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const scriptPath = process.env.SELVO_BRIDGE_SCRIPT;
if (!scriptPath) throw new Error('SELVO_BRIDGE_SCRIPT must name the embedded page script');
export const SCRIPT = readFileSync(scriptPath, 'utf8');
export const MAKER_DOMAIN = process.env.SELVO_MAKER_DOMAIN || 'selvo.example';

export const PANEL = 'https://app.selvo.example';
export const START = `${PANEL}/app/tarnis?standalone=1&sv=1.0.0.2`;

export class MemoryStorage {
  constructor(entries = {}) {
    this.map = new Map(Object.entries(entries));
  }
  getItem(key) {
    return this.map.has(key) ? this.map.get(key) : null;
  }
  setItem(key, value) {
    this.map.set(key, String(value));
  }
}

export const flush = () => new Promise((resolve) => setImmediate(resolve));

// A promise the test settles by hand, to hold a probe open.
export function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Options:
//   href, referrer    the document's address and referrer ('' by default)
//   panelUrl          value of __QV_PANEL_URL (omitted when undefined)
//   childFrame        the window is not its own top window
//   storage           sessionStorage object, or a function that throws on access
//   answer            tts_available's result: a value, or (args) => value
//   api               the whole __DESKWEB__ value, overriding answer
//   now               the fake clock's time in milliseconds
//   globals           extra properties put on the window before the script runs
export function makePage(options = {}) {
  const href = options.href ?? START;
  const calls = [];
  const replaced = [];
  const posted = [];
  const listeners = [];
  const clock = { now: options.now ?? 1_000_000 };

  const window = {
    URL,
    URLSearchParams,
    Date: { now: () => clock.now },
    location: {
      href,
      origin: new URL(href).origin,
      replace(url) {
        replaced.push(String(url));
      },
    },
    document: { referrer: options.referrer ?? '' },
    addEventListener(type, listener, ...rest) {
      listeners.push({ type, listener, rest });
    },
    postMessage(message, targetOrigin) {
      posted.push({ to: 'window', message: structuredClone(message), targetOrigin });
    },
    ...options.globals,
  };
  window.window = window;
  window.self = window;
  window.top = options.childFrame ? { name: 'top' } : window;
  if (options.panelUrl !== undefined) window.__QV_PANEL_URL = options.panelUrl;

  if (typeof options.storage === 'function') {
    Object.defineProperty(window, 'sessionStorage', { get: options.storage });
  } else {
    window.sessionStorage = options.storage ?? new MemoryStorage();
  }

  if ('api' in options) {
    window.__DESKWEB__ = options.api;
  } else {
    window.__DESKWEB__ = {
      core: {
        invoke(cmd, args) {
          calls.push({ cmd, args: structuredClone(args) });
          if (cmd !== 'tts_available') return Promise.resolve(null);
          const answer = typeof options.answer === 'function' ? options.answer(args) : options.answer;
          return answer;
        },
      },
    };
  }

  vm.createContext(window);

  const page = {
    window,
    calls,
    replaced,
    posted,
    listeners,
    clock,
    run() {
      vm.runInContext(SCRIPT, window);
    },
    // Delivers a window message to every listener the script added.
    send(data, { origin = window.location.origin, source = null } = {}) {
      const ev = { data, origin, source };
      for (const { type, listener } of listeners) {
        if (type === 'message') listener(ev);
      }
    },
    commands(name) {
      return calls.filter((c) => c.cmd === name);
    },
  };
  return page;
}

// A sender frame that records what is posted to it.
export function frame(name) {
  const received = [];
  return {
    received,
    postMessage(message, targetOrigin) {
      received.push({ to: name, message: structuredClone(message), targetOrigin });
    },
  };
}
