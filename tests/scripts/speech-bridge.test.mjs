import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makePage, frame, flush, deferred, MAKER_DOMAIN, PANEL } from './page.mjs';

const PING = { type: 'selvo.tts.ping' };
const speakMsg = (fields) => ({ type: 'selvo.tts.speak', ...fields });

// What one speak message sends to tts_speak on a page with native speech.
async function spokenFor(fields) {
  const page = makePage({ answer: Promise.resolve(true) });
  page.run();
  page.send(speakMsg(fields));
  await flush();
  const speaks = page.commands('tts_speak');
  assert.ok(speaks.length <= 1);
  return { page, args: speaks[0]?.args };
}

test('install sets the desktop globals and adds one message listener, also when run twice', async () => {
  const page = makePage({ answer: Promise.resolve(true) });
  page.run();
  page.run();
  assert.equal(page.window.__SELVO_DESKTOP_BRIDGE_INSTALLED__, true);
  assert.equal(page.window.__SELVO_DESKTOP__, true);
  const messageListeners = page.listeners.filter((l) => l.type === 'message');
  assert.equal(messageListeners.length, 1);
  assert.deepEqual(messageListeners[0].rest, [], 'added without options');

  page.send(speakMsg({ text: 'salam' }));
  await flush();
  assert.equal(page.commands('tts_speak').length, 1, 'spoken once');
  assert.deepEqual(page.commands('tts_available'), [{ cmd: 'tts_available', args: {} }]);
});

test('speak text: cut to 400 UTF-16 units, then trimmed', async () => {
  const cases = [
    ['plain', 'hello', 'hello'],
    ['trimmed both ends', ' \n\thello world \n', 'hello world'],
    ['500 letters keep 400', 'a'.repeat(500), 'a'.repeat(400)],
    ['leading white space counts toward 400', '   ' + 'b'.repeat(500), 'b'.repeat(397)],
    ['white space at the cut is trimmed', 'c'.repeat(399) + ' d', 'c'.repeat(399)],
    ['500 Persian letters keep 400', 'س'.repeat(500), 'س'.repeat(400)],
    ['astral character counts two units', 'x'.repeat(398) + '😀' + 'yyy', 'x'.repeat(398) + '😀'],
    // The cut would leave half a surrogate pair: that half goes too.
    ['split surrogate pair is dropped', 'x'.repeat(399) + '😀', 'x'.repeat(399)],
  ];
  for (const [name, text, expected] of cases) {
    const { args } = await spokenFor({ text });
    assert.equal(args?.text, expected, name);
  }
});

test('speak with no usable text calls nothing, not even the probe', async () => {
  for (const fields of [{ text: '   \n\t ' }, { text: '' }, { text: 42 }, { text: ['hi'] }, {}]) {
    const { page } = await spokenFor(fields);
    assert.deepEqual(page.calls, [], JSON.stringify(fields));
  }
});

test('speak lang: any string as given, otherwise fa-IR', async () => {
  const cases = [
    [{ lang: 'en-US' }, 'en-US'],
    [{ lang: '' }, ''],
    [{}, 'fa-IR'],
    [{ lang: null }, 'fa-IR'],
    [{ lang: 7 }, 'fa-IR'],
  ];
  for (const [fields, expected] of cases) {
    const { args } = await spokenFor({ text: 'hi', ...fields });
    assert.equal(args.lang, expected, JSON.stringify(fields));
  }
});

test('speak rate: a number in (0, 2], otherwise 1', async () => {
  const cases = [
    [2, 2],
    [0.5, 0.5],
    [0.01, 0.01],
    [2.5, 1],
    [0, 1],
    [-1, 1],
    [NaN, 1],
    [Infinity, 1],
    ['1.5', 1],
    [undefined, 1],
  ];
  for (const [rate, expected] of cases) {
    const { args } = await spokenFor({ text: 'hi', rate });
    assert.deepEqual(args, { text: 'hi', lang: 'fa-IR', rate: expected }, `rate ${String(rate)}`);
  }
});

test('trusted origins: own origin, the maker domain and its subdomains, localhost, 127.0.0.1', async () => {
  const cases = [
    [PANEL, true],
    [`https://${MAKER_DOMAIN}`, true],
    [`https://deep.sub.${MAKER_DOMAIN}:8443`, true],
    [`http://${MAKER_DOMAIN}`, true],
    ['http://localhost:3000', true],
    ['wss://localhost', true],
    ['http://127.0.0.1:9', true],
    [`https://evil${MAKER_DOMAIN}`, false],
    [`https://${MAKER_DOMAIN}.evil.test`, false],
    ['https://localhost.evil.test', false],
    ['https://127.0.0.1.evil.test', false],
    ['https://other.test', false],
    ['null', false],
    ['', false],
  ];
  for (const [origin, trusted] of cases) {
    const page = makePage({ answer: Promise.resolve(true) });
    page.run();
    page.send(PING, { origin });
    await flush();
    assert.equal(page.commands('tts_available').length, trusted ? 1 : 0, origin);
    assert.equal(page.posted.length, trusted ? 1 : 0, origin);
  }
});

test('an opaque-origin page trusts "null" senders and answers them with target "*"', async () => {
  const page = makePage({ href: 'data:text/html,hi', answer: Promise.resolve(true) });
  assert.equal(page.window.location.origin, 'null');
  page.run();
  page.send(PING, { origin: 'null' });
  await flush();
  assert.deepEqual(page.posted, [{ to: 'window', message: { type: 'selvo.tts.pong' }, targetOrigin: '*' }]);
});

test('messages outside the protocol are ignored', async () => {
  const page = makePage({ answer: Promise.resolve(true) });
  page.run();
  const ignored = [null, undefined, 0, 'selvo.tts.ping', { type: 5 }, { type: 'xselvo.tts.ping' },
                   { type: 'SELVO.TTS.PING' }, { type: 'selvo.tts.pong' }, { type: 'selvo.tts.other' },
                   { text: 'hi' }];
  for (const data of ignored) page.send(data);
  await flush();
  assert.deepEqual(page.calls, []);
  assert.deepEqual(page.posted, []);
});

test('pong goes to the sending frame, or to the window when there is no source', async () => {
  const page = makePage({ answer: Promise.resolve(true) });
  page.run();
  const sender = frame('child');
  page.send(PING, { origin: `https://games.${MAKER_DOMAIN}`, source: sender });
  await flush();
  assert.deepEqual(sender.received, [
    { to: 'child', message: { type: 'selvo.tts.pong' }, targetOrigin: `https://games.${MAKER_DOMAIN}` },
  ]);
  assert.deepEqual(page.posted, [], 'not broadcast to the window');

  page.send(PING, { source: null });
  await flush();
  assert.deepEqual(page.posted, [{ to: 'window', message: { type: 'selvo.tts.pong' }, targetOrigin: PANEL }]);
  assert.equal(page.commands('tts_available').length, 1, 'probed once per document');
});

test('a pong that cannot be posted is swallowed', async () => {
  const page = makePage({ answer: Promise.resolve(true) });
  page.run();
  const gone = { postMessage() { throw new Error('detached'); } };
  page.send(PING, { source: gone });
  await flush();
  page.send(speakMsg({ text: 'still works' }));
  await flush();
  assert.equal(page.commands('tts_speak').length, 1);
});

test('probe answer: only a promise of a truthy value means speech exists', async () => {
  const cases = [
    ['true', () => Promise.resolve(true), true],
    ['truthy number', () => Promise.resolve(1), true],
    ['false', () => Promise.resolve(false), false],
    ['null', () => Promise.resolve(null), false],
    ['rejected (command refused)', () => Promise.reject(new Error('not allowed')), false],
    ['plain true, not a promise', () => true, false],
    ['nothing', () => undefined, false],
    ['thenable whose then throws', () => ({ then() { throw new Error('x'); } }), false],
  ];
  for (const [name, answer, available] of cases) {
    const page = makePage({ answer });
    page.run();
    page.send(PING);
    await flush();
    assert.equal(page.posted.length, available ? 1 : 0, `${name}: pong`);
    // The answer holds for the document: later messages follow it without a new probe.
    page.send(speakMsg({ text: 'hi' }));
    page.send({ type: 'selvo.tts.stop' });
    await flush();
    assert.equal(page.commands('tts_available').length, 1, `${name}: probed once`);
    assert.equal(page.commands('tts_speak').length, available ? 1 : 0, `${name}: speak`);
    assert.deepEqual(page.commands('tts_stop'), available ? [{ cmd: 'tts_stop', args: {} }] : [], `${name}: stop`);
  }
});

test('messages while the first probe is pending are treated as no speech', async () => {
  const probe = deferred();
  const page = makePage({ answer: () => probe.promise });
  page.run();
  const first = frame('first');
  const second = frame('second');
  page.send(PING, { source: first });
  page.send(PING, { source: second });
  page.send(speakMsg({ text: 'too early' }));
  page.send({ type: 'selvo.tts.stop' });
  await flush();
  probe.resolve(true);
  await flush();
  assert.equal(first.received.length, 1, 'the probing ping is answered');
  assert.equal(second.received.length, 0, 'the waiting ping is not');
  assert.deepEqual(page.commands('tts_speak'), [], 'the early text is dropped');
  assert.deepEqual(page.commands('tts_stop'), []);
  assert.equal(page.commands('tts_available').length, 1);

  page.send(speakMsg({ text: 'now' }));
  await flush();
  assert.deepEqual(page.commands('tts_speak').map((c) => c.args.text), ['now']);
});

test('stop before any probe does nothing and starts no probe', async () => {
  const page = makePage({ answer: Promise.resolve(true) });
  page.run();
  page.send({ type: 'selvo.tts.stop' });
  await flush();
  assert.deepEqual(page.calls, []);
});

test('a missing, partial or throwing framework object never throws into the page', async () => {
  const throwingGetter = {};
  Object.defineProperty(throwingGetter, 'core', { get() { throw new Error('boom'); } });
  const apis = [
    ['missing', undefined],
    ['null', null],
    ['no core', {}],
    ['invoke not a function', { core: { invoke: 'nope' } }],
    ['invoke throws', { core: { invoke() { throw new Error('boom'); } } }],
    ['core getter throws', throwingGetter],
  ];
  for (const [name, api] of apis) {
    const page = makePage({ api });
    assert.doesNotThrow(() => {
      page.run();
      page.send(PING);
      page.send(speakMsg({ text: 'hi' }));
      page.send({ type: 'selvo.tts.stop' });
    }, name);
    await flush();
    assert.deepEqual(page.posted, [], `${name}: no pong`);
  }
});

test('a speak call that throws after a positive probe stays inside the bridge', async () => {
  const api = {
    core: {
      invoke(cmd) {
        if (cmd === 'tts_available') return Promise.resolve(true);
        throw new Error('channel closed');
      },
    },
  };
  const page = makePage({ api });
  page.run();
  page.send(PING);
  await flush();
  assert.equal(page.posted.length, 1);
  assert.doesNotThrow(() => page.send({ type: 'selvo.tts.stop' }));
  page.send(speakMsg({ text: 'hi' }));
  await flush();
});
