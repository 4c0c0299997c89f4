// Launcher scope guard: pages in the panel sometimes send the window to the
// root of the panel's host, which is the platform's launcher. This brings the
// top frame back to the panel's start address (window.__QV_PANEL_URL), once
// per document, before the page's own scripts run.
(function () {
  'use strict';

  // Query keys of sign-in and hand-off addresses: those are never bounced.
  var KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'selvo_sso', 'signin', 'login', 'ticket'];
  var LAUNCHER_PATHS = ['', '/', '/index.html', '/index.htm', '/home'];
  var PANEL_PATH = /^\/app\/([^\/]+)/;
  // The browser panel may show any address.
  var BROWSER_PANEL = '/app/browser';

  var BOUNCE_KEY = 'selvo.scope.bounce';
  var BOUNCE_WINDOW_MS = 15000;
  var MAX_BOUNCES = 3;
  // Without session storage the count rides in the address itself.
  var FALLBACK_KEY = 'qvb';
  var FALLBACK_COUNT = /[?&]qvb=(\d+)/;
  var MAX_FALLBACK_BOUNCES = 2;

  function isLauncherEntry(path) {
    return LAUNCHER_PATHS.indexOf(path) !== -1;
  }

  function originOf(url) {
    return url.protocol + '//' + url.host;
  }

  // The address to go back to, or '' to leave the document alone.
  function scopeTarget(start, here, referrer) {
    var startUrl, hereUrl;
    try {
      startUrl = new URL(start);
      hereUrl = new URL(here);
    } catch (e) {
      return '';
    }
    var origin = originOf(startUrl);
    if (originOf(hereUrl) !== origin) return '';

    var panel = PANEL_PATH.exec(startUrl.pathname);
    if (!panel) return '';
    var ownPath = '/app/' + panel[1];
    if (ownPath === BROWSER_PANEL) return '';

    var path = hereUrl.pathname;
    if (path === ownPath || path.indexOf(ownPath + '/') === 0) return '';
    for (var i = 0; i < KEEP_PARAMS.length; i++) {
      if (hereUrl.searchParams.has(KEEP_PARAMS[i])) return '';
    }
    if (isLauncherEntry(path)) return startUrl.href;

    if (referrer) {
      try {
        var from = new URL(referrer);
        if (originOf(from) === origin && isLauncherEntry(from.pathname)) return startUrl.href;
      } catch (e) {
        // An unreadable referrer is no referrer.
      }
    }
    return '';
  }

  function readReferrer() {
    try {
      var referrer = window.document.referrer;
      return referrer ? String(referrer) : '';
    } catch (e) {
      return '';
    }
  }

  function bounceWithAddressCount(here, target) {
    var seen = 0;
    try {
      var match = FALLBACK_COUNT.exec(here);
      if (match) seen = Number(match[1]) | 0;
    } catch (e) {
      seen = 0;
    }
    if (seen >= MAX_FALLBACK_BOUNCES) return;
    try {
      var next = new URL(target);
      next.searchParams.set(FALLBACK_KEY, String(seen + 1));
      window.location.replace(next.href);
    } catch (e) {
      // Leave the page where it is.
    }
  }

  // At most MAX_BOUNCES bounces in a row, each within BOUNCE_WINDOW_MS of the
  // one before, so a start address that itself lands on the launcher cannot
  // loop forever.
  function run() {
    if (window.top !== window) return;
    var start = window.__QV_PANEL_URL;
    if (typeof start !== 'string' || start === '') return;
    var here = window.location.href;
    var target = scopeTarget(start, here, readReferrer());
    if (!target) return;

    try {
      var storage = window.sessionStorage;
      var n = 0;
      var stored = storage.getItem(BOUNCE_KEY);
      if (stored) {
        var record = JSON.parse(stored);
        if (record && typeof record === 'object' &&
            typeof record.t === 'number' && Date.now() - record.t < BOUNCE_WINDOW_MS &&
            typeof record.n === 'number') {
          n = record.n | 0;
        }
      }
      if (n >= MAX_BOUNCES) return;
      storage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: Date.now() }));
    } catch (e) {
      bounceWithAddressCount(here, target);
      return;
    }
    window.location.replace(target);
  }

  try {
    if (window.__QV_SCOPE_GUARD__) return;
    window.__QV_SCOPE_GUARD__ = true;
    // Exposed before the top-frame test, so it exists wherever the script runs.
    window.__qvScopeTarget = scopeTarget;
    run();
  } catch (e) {
    // Never keep a page from loading.
  }
})();
