// Speech bridge: answers the panel's selvo.tts.* window messages with the
// shell's native speech commands. The panel posts to its parent frame, which in
// the shell is this very window. Nothing here may throw into the page: every
// failure ends in doing nothing.
(function () {
  'use strict';

  // Replaced by the build with the maker's domain as a string literal.
  var MAKER_DOMAIN = "@SELVO_MAKER_DOMAIN@";
  var MAX_TEXT = 400;
  var PREFIX = 'selvo.tts.';

  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  function isTrustedOrigin(origin) {
    try {
      if (origin === window.location.origin) return true;
      var host = new URL(origin).hostname;
      return host === MAKER_DOMAIN ||
             host.slice(-(MAKER_DOMAIN.length + 1)) === '.' + MAKER_DOMAIN ||
             host === 'localhost' ||
             host === '127.0.0.1';
    } catch (e) {
      return false;
    }
  }

  // The framework's command call, or null when the interface is not there.
  function invoke(cmd, args) {
    try {
      var api = window.__DESKWEB__;
      var core = api && api.core;
      if (!core || typeof core.invoke !== 'function') return null;
      return core.invoke(cmd, args);
    } catch (e) {
      return null;
    }
  }

  // Asked once per document. Callers that arrive while the first probe is
  // still out get the current answer (false) rather than a queue.
  function probeNativeTts() {
    if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    var pending = invoke('tts_available', {});
    return new Promise(function (resolve) {
      function unavailable() {
        nativeTtsAvailable = false;
        resolve(false);
      }
      try {
        if (!pending || typeof pending.then !== 'function') {
          unavailable();
          return;
        }
        pending.then(function (answer) {
          nativeTtsAvailable = !!answer;
          resolve(nativeTtsAvailable);
        }, unavailable);
      } catch (e) {
        unavailable();
      }
    });
  }

  // The first MAX_TEXT UTF-16 units, trimmed. A surrogate pair split by the
  // cut loses its first half too: a lone surrogate is no text the native side
  // can take.
  function speechText(value) {
    if (typeof value !== 'string') return '';
    var cut = value.slice(0, MAX_TEXT);
    var last = cut.charCodeAt(cut.length - 1);
    if (cut.length === MAX_TEXT && last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
    return cut.trim();
  }

  function speak(data) {
    var text = speechText(data.text);
    if (!text) return;
    var lang = typeof data.lang === 'string' ? data.lang : 'fa-IR';
    var rate = typeof data.rate === 'number' && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then(function (available) {
      if (available) invoke('tts_speak', { text: text, lang: lang, rate: rate });
    });
  }

  function answerPing(ev) {
    var source = ev.source;
    var origin = ev.origin;
    probeNativeTts().then(function (available) {
      if (!available) return;
      try {
        (source || window).postMessage({ type: 'selvo.tts.pong' }, origin === 'null' ? '*' : origin);
      } catch (e) {
        // The sender went away or refused the origin: nothing to answer.
      }
    });
  }

  function onMessage(ev) {
    try {
      var data = ev.data;
      if (!data || typeof data.type !== 'string' || data.type.indexOf(PREFIX) !== 0) return;
      if (!isTrustedOrigin(ev.origin)) return;
      switch (data.type) {
        case 'selvo.tts.speak':
          speak(data);
          break;
        case 'selvo.tts.stop':
          if (nativeTtsAvailable) invoke('tts_stop', {});
          break;
        case 'selvo.tts.ping':
          answerPing(ev);
          break;
        default:
          // Our own pong and unknown types.
          break;
      }
    } catch (e) {
      // A hostile or odd message must not reach the page as an error.
    }
  }

  try {
    if (window.__SELVO_DESKTOP_BRIDGE_INSTALLED__) return;
    window.__SELVO_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__SELVO_DESKTOP__ = true;
    window.addEventListener('message', onMessage);
  } catch (e) {
    // Without a window to listen on there is nothing to bridge.
  }
})();
