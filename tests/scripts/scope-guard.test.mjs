import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makePage, MemoryStorage, PANEL, START } from './page.mjs';

const BOUNCE_KEY = 'selvo.scope.bounce';

// The decision function as page code sees it.
function scopeTarget(...args) {
  const page = makePage({ childFrame: true });
  page.run();
  return page.window.__qvScopeTarget(...args);
}

test('scopeTarget decides which documents go back to the start address', () => {
  const HERE = (path) => PANEL + path;
  const cases = [
    // Launcher entry pages of the panel's origin.
    ['root', START, HERE('/'), '', START],
    ['root without slash', START, PANEL, '', START],
    ['index.html', START, HERE('/index.html'), '', START],
    ['index.htm', START, HERE('/index.htm'), '', START],
    ['home', START, HERE('/home'), '', START],
    ['root with a query of no keep key', START, HERE('/?utm=1'), '', START],
    ['explicit default port is the same origin', START, 'https://app.selvo.example:443/', '', START],
    ['upper-case host is the same origin', START, 'https://APP.selvo.example/', '', START],
    ['/Home is case-sensitive', START, HERE('/Home'), '', ''],
    ['/home/', START, HERE('/home/'), '', ''],
    ['/index.php', START, HERE('/index.php'), '', ''],
    // Keep parameters win over the launcher rule, whatever their value.
    ['auth', START, HERE('/?auth=x'), '', ''],
    ['ticket and next', START, HERE('/?ticket=t&next=/app/tarnis'), '', ''],
    ['empty login value', START, HERE('/?login='), '', ''],
    ['bare signin key', START, HERE('/home?signin'), '', ''],
    ...['redirect', 'share', 'selvo_sso'].map((k) => [k, START, HERE(`/?${k}=1`), '', '']),
    // The shell's own panel.
    ['own panel', START, HERE('/app/tarnis'), HERE('/'), ''],
    ['own panel slash', START, HERE('/app/tarnis/'), HERE('/'), ''],
    ['own panel subpath', START, HERE('/app/tarnis/sub?x=1'), HERE('/'), ''],
    ['prefix is not the own panel, no referrer', START, HERE('/app/tarnisx'), '', ''],
    ['prefix is not the own panel, from the launcher', START, HERE('/app/tarnisx'), HERE('/'), START],
    // Reached from a launcher page.
    ['other panel from root', START, HERE('/app/other/'), HERE('/'), START],
    ['other panel from /home', START, HERE('/app/other/'), HERE('/home?x=1'), START],
    ['other panel from own panel', START, HERE('/app/other/'), HERE('/app/tarnis/'), ''],
    ['other panel with no referrer', START, HERE('/app/other/'), '', ''],
    ['referrer root on another host', START, HERE('/app/other/'), 'https://www.selvo.example/', ''],
    ['referrer not a URL', START, HERE('/app/other/'), 'not a url', ''],
    ['referrer argument left out', START, HERE('/app/other/'), undefined, ''],
    // Other origins.
    ['other host', START, 'https://www.selvo.example/', '', ''],
    ['other scheme', START, 'http://app.selvo.example/', '', ''],
    ['other port', START, 'https://app.selvo.example:8443/', '', ''],
    ['about:blank', START, 'about:blank', '', ''],
    // The sign-in hand-off address.
    ['hand-off', START, HERE('/api/sso/session?ticket=abc&next=%2Fapp%2Ftarnis'), HERE('/'), ''],
    // Start addresses that make the guard inert.
    ['start not under /app/', `${PANEL}/panel/tarnis`, HERE('/'), '', ''],
    ['start /app/ with no segment', `${PANEL}/app/`, HERE('/'), '', ''],
    ['browser panel', `${PANEL}/app/browser?x=1`, HERE('/'), '', ''],
    ['browser panel subpath', `${PANEL}/app/browser/tab`, HERE('/'), '', ''],
    ['browserx is an ordinary panel', `${PANEL}/app/browserx`, HERE('/'), '', `${PANEL}/app/browserx`],
    ['unparsable start', 'not a url', HERE('/'), '', ''],
    ['unparsable here', START, '::', '', ''],
    // The result is the serialised start address.
    ['start serialised', 'https://APP.selvo.example/app/tarnis?a=b c', HERE('/'), '', `${PANEL}/app/tarnis?a=b%20c`],
    // Origins compare by scheme, host and port, also where the URL parser
    // gives opaque origins; such addresses also have the empty path.
    ['empty path', 'x-app://host/app/tarnis', 'x-app://host', '', 'x-app://host/app/tarnis'],
    ['opaque origins of different hosts', 'x-app://host/app/tarnis', 'x-app://other', '', ''],
  ];
  for (const [name, start, here, referrer, expected] of cases) {
    assert.equal(scopeTarget(start, here, referrer), expected, name);
  }
});

test('a launcher landing in the top frame is replaced by the start address', () => {
  const storage = new MemoryStorage();
  const page = makePage({ href: `${PANEL}/`, panelUrl: START, storage, now: 5000 });
  page.run();
  assert.deepEqual(page.replaced, [START]);
  assert.equal(storage.getItem(BOUNCE_KEY), '{"n":1,"t":5000}');
  assert.equal(page.window.__QV_SCOPE_GUARD__, true);
  assert.equal(typeof page.window.__qvScopeTarget, 'function');
});

test('the referrer decides a landing reached from the launcher; an unreadable one counts as none', () => {
  const fromLauncher = makePage({ href: `${PANEL}/app/other/`, referrer: `${PANEL}/`, panelUrl: START });
  fromLauncher.run();
  assert.deepEqual(fromLauncher.replaced, [START]);

  const throwingDocument = { get referrer() { throw new Error('denied'); } };
  for (const [href, expected] of [[`${PANEL}/app/other/`, []], [`${PANEL}/`, [START]]]) {
    const page = makePage({ href, panelUrl: START, globals: { document: throwingDocument } });
    assert.doesNotThrow(() => page.run());
    assert.deepEqual(page.replaced, expected, href);
  }
});

test('no navigation in a child frame, without a start address, or on a second run', () => {
  const child = makePage({ href: `${PANEL}/`, panelUrl: START, childFrame: true });
  child.run();
  assert.deepEqual(child.replaced, []);
  assert.equal(typeof child.window.__qvScopeTarget, 'function', 'still exposed in a child frame');
  assert.equal(child.window.__qvScopeTarget(START, `${PANEL}/`, ''), START);
  assert.deepEqual(child.replaced, [], 'asking for the decision navigates nothing');

  for (const panelUrl of [undefined, '', 42, null]) {
    const page = makePage({ href: `${PANEL}/`, panelUrl });
    page.run();
    assert.deepEqual(page.replaced, [], String(panelUrl));
  }

  const twice = makePage({ href: `${PANEL}/`, panelUrl: START });
  twice.run();
  twice.run();
  assert.equal(twice.replaced.length, 1);
});

test('bounce limiter: three bounces within 15 s of each other, then rest until 15 s after the last', () => {
  const storage = new MemoryStorage();
  const landAt = (now) => {
    const page = makePage({ href: `${PANEL}/`, panelUrl: START, storage, now });
    page.run();
    return page.replaced.length === 1;
  };
  assert.equal(landAt(0), true);
  assert.equal(landAt(14_999), true, 'the window runs from the last bounce');
  assert.equal(landAt(29_000), true);
  assert.equal(storage.getItem(BOUNCE_KEY), '{"n":3,"t":29000}');
  assert.equal(landAt(30_000), false, 'the fourth stays');
  assert.equal(storage.getItem(BOUNCE_KEY), '{"n":3,"t":29000}', 'a refused bounce writes nothing');
  assert.equal(landAt(43_999), false);
  assert.equal(landAt(44_000), true, '15 s after the third bounce the count starts again');
  assert.equal(storage.getItem(BOUNCE_KEY), '{"n":1,"t":44000}');
});

test('bounce limiter reads only a well-formed, recent record', () => {
  const now = 100_000;
  const cases = [
    ['none', null, '{"n":1,"t":100000}'],
    ['recent n 2', `{"n":2,"t":${now - 100}}`, '{"n":3,"t":100000}'],
    ['recent n 3', `{"n":3,"t":${now - 100}}`, null],
    ['stale n 3', `{"n":3,"t":${now - 15000}}`, '{"n":1,"t":100000}'],
    ['fractional n', `{"n":2.9,"t":${now}}`, '{"n":3,"t":100000}'],
    ['n as text', `{"n":"3","t":${now}}`, '{"n":1,"t":100000}'],
    ['t as text', `{"n":3,"t":"${now}"}`, '{"n":1,"t":100000}'],
    ['JSON null', 'null', '{"n":1,"t":100000}'],
    ['JSON number', '7', '{"n":1,"t":100000}'],
    ['empty text', '', '{"n":1,"t":100000}'],
  ];
  for (const [name, stored, written] of cases) {
    const storage = new MemoryStorage(stored === null ? {} : { [BOUNCE_KEY]: stored });
    const page = makePage({ href: `${PANEL}/`, panelUrl: START, storage, now });
    page.run();
    assert.deepEqual(page.replaced, written === null ? [] : [START], name);
    assert.equal(storage.getItem(BOUNCE_KEY), written ?? stored, name);
  }
});

test('without usable session storage the count rides in the address as qvb', () => {
  const missing = () => undefined;
  const refusing = () => { throw new Error('SecurityError'); };
  const refusingWrites = () => ({ getItem: () => null, setItem() { throw new Error('QuotaExceeded'); } });
  const cases = [
    ['storage getter throws', refusing, `${PANEL}/`, `${START}&qvb=1`],
    ['no storage', missing, `${PANEL}/`, `${START}&qvb=1`],
    ['writes refused', refusingWrites, `${PANEL}/`, `${START}&qvb=1`],
    ['record not JSON', () => new MemoryStorage({ [BOUNCE_KEY]: '{oops' }), `${PANEL}/`, `${START}&qvb=1`],
    ['second fallback bounce', refusing, `${PANEL}/?qvb=1`, `${START}&qvb=2`],
    ['count in the fragment also counts', refusing, `${PANEL}/#x&qvb=1`, `${START}&qvb=2`],
    ['stays at 2', refusing, `${PANEL}/?qvb=2`, null],
    ['stays above 2', refusing, `${PANEL}/home?a=1&qvb=17`, null],
  ];
  for (const [name, storage, href, expected] of cases) {
    const page = makePage({ href, panelUrl: START, storage });
    assert.doesNotThrow(() => page.run(), name);
    assert.deepEqual(page.replaced, expected === null ? [] : [expected], name);
  }

  const withCount = makePage({ href: `${PANEL}/?qvb=1`, panelUrl: `${PANEL}/app/tarnis?qvb=9&x=1`, storage: refusing });
  withCount.run();
  assert.deepEqual(withCount.replaced, [`${PANEL}/app/tarnis?qvb=2&x=1`], 'an existing qvb is replaced in place');
});

test('a navigation that throws stays inside the guard', () => {
  const page = makePage({ href: `${PANEL}/`, panelUrl: START });
  page.window.location.replace = () => { throw new Error('blocked'); };
  assert.doesNotThrow(() => page.run());
  assert.equal(typeof page.window.__qvScopeTarget, 'function');
  const fallback = makePage({ href: `${PANEL}/`, panelUrl: START, storage: () => { throw new Error('x'); } });
  fallback.window.location.replace = () => { throw new Error('blocked'); };
  assert.doesNotThrow(() => fallback.run());
});
