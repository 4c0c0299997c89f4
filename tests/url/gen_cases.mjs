// Builds the table of URL parsing cases and records what node's WHATWG URL
// makes of each one. Run: node tests/url/gen_cases.mjs  (writes cases.json here)
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const parseCases = [];  // [input, base?]
const add = (input, base) => parseCases.push(base === undefined ? [input] : [input, base]);

// The shell's own addresses.
const app = 'https://app.selvo.example/app/tarnis?standalone=1&sv=1.0.0.2';
[
  app,
  'HTTPS://APP.Selvo.Example/x',
  'HtTpS://App.Selvo.Example/app/tarnis',
  '  https://app.selvo.example/app/tarnis  ',
  '\t\n https://app.selvo.example/x \r\n',
  '\u0000\u001f https://app.selvo.example/ \u0001',
  'https://app.selvo.example:443/x',
  'https://app.selvo.example:8443/x',
  'https://app.selvo.example:0/',
  'https://app.selvo.example:65535/',
  'https://app.selvo.example:65536/',
  'https://app.selvo.example:/x',
  'https://app.selvo.example:44a/',
  'https://app.selvo.example:00443/',
  'http://app.selvo.example:80/',
  'http://app.selvo.example:443/',
  'https://user@app.selvo.example/',
  'https://user:pass@app.selvo.example/',
  'https://us er:p@ss:w@app.selvo.example/',
  'https://:pass@app.selvo.example/',
  'https://user:@app.selvo.example/',
  'https://@app.selvo.example/',
  'https://a@b@app.selvo.example/',
  'https://app.selvo.example.evil.example/',
  'https://evilapp.selvo.example/',
  'https://app.selvo.example./',
  'https://127.0.0.1/app/tarnis',
  'a few plain words with blanks',
  '',
  '   ',
  'https://app.selvo.example/a path/with spaces',
  'https://app.selvo.example/app/tarnis?q=a b&c=d#frag ment',
  'https://app.selvo.example/app/tarnis#',
  'https://app.selvo.example/app/tarnis?',
  'https://app.selvo.example',
  'https:app.selvo.example/x',
  'https:/app.selvo.example/x',
  'https:///app.selvo.example/x',
  'https:\\\\app.selvo.example\\x\\y',
  'https://app.selvo.example\\x',
].forEach((s) => add(s));

// Failures and odd scheme forms.
[
  'http://', 'http:', 'https://:443/', 'http://user@/', 'http://[::1', 'http://[::1]x/', 'http://a b/',
  'http://a<b/', 'http://a>b/', 'http://a^b/', 'http://a|b/', 'http://a%b/', 'http://a%25b/', 'http://%41.com/',
  'http://a%00b/', 'http://a\u007fb/', 'http://a#b', 'http://a?b', 'http://a/b', 'http:/\\/a/',
  '1http://a/', '+a://b/', 'a+b-c.d://x/', 'A1+.-://x', 'ht tp://a/', 'http//a/', '://a/', ':', '#', '?', '/',
  '//a', 'mailto:', 'mailto:me@example.com', 'javascript:alert(1)', 'about:blank', 'data:text/plain,hi there',
  'data:,a  b ?c d#e f', 'http://exa mple.com/', 'http://\u3000example.com/', 'http://example.com:8080:80/',
  'http://example.com:-1/', 'http://[example.com]/', 'non-special://[1::2]:3/', 'non-special://a:b@c:4/d',
  'sc://\u00f1', 'sc://%/', 'sc://@/', 'sc://te@s:t@/', 'sc://:/', 'sc://:12/', 'sc://[/', 'sc://\\/', 'sc://]/',
  'sc:\\../', 'sc://a\\b/c', 'sc://x/\\y', 'foo://ho|st/', 'foo://ho^st/', 'foo://ho st/', 'foo://ho%00st/',
  'foo://ho\u0001st/', 'foo://HOST/', 'foo://h\u00e9/', 'foo://host:99999/', 'foo:/a/../b', 'foo:a/../b',
  'foo:///x', 'foo://', 'foo:', 'foo:/', 'foo:?q#f', 'foo:#f', 'foo:/.//p', 'foo:/..//p', 'foo://h/..//p',
  'web+demo:/.//not-a-host/', 'git+ssh://git@example.com:22/repo.git', 'urn:isbn:0451450523', 'tel:+1-555',
  'HTTP://EXAMPLE.COM/A?B#C', 'wS://Example.COM:80/', 'WSS://example.com:443/', 'ws://example.com:443/',
  'ftp://example.com:21/', 'ftp://example.com:22/', 'ftp://user:pw@example.com/', 'wss://x/?\'"',
  'ws:example.com', 'ftp:/example.com/', 'http:example.com/', 'http::@c:29',
  'http://a:000000000000000000000080/', 'http://a:00000000000000000000008080/', 'http://a:99999999999999999999/',
  'ht\ttp://a\n.b/c\rd', 'h\u00e9tp://a/', 'http\u0000://a/', 'http://a/\u0000\u001f',
].forEach((s) => add(s));

// Hosts: domains, IDNA, punycode, forbidden code points.
[
  'EXAMPLE.com', 'ex\u00e4mple.com', 'B\u00fccher.de', 'xn--bcher-kva.de', 'XN--BCHER-KVA.DE', 'xn--', 'xn--a',
  'xn--zz-', 'xn--ls8h.la', '\ud83d\udca9.la', '\u0661\u0662\u0663.com', '\u05d0.com', 'a\u05d0.com',
  '\u05d0a.com', '\u0628\u0627\u0628.com', 'a\u200db.com', 'a\u200cb.com', '\u0915\u094d\u200d.com',
  'fa\u00df.de', '\u03c2.gr', 'faß.ExAmPlE', '\u0130stanbul.com', '\uff21\uff22.com', 'a\u3002b\uff0ec\uff61d',
  '\u00ad.com', 'a\u00adb.com', '\ufeffexample.com', '%EF%BB%BFexample.com', '%C3%A4.com', '%C3.com', '%zz.com',
  '%25.com', '-x-.com', 'ab--c.com', 'x-.com', '-.com', 'a..b', '.a', 'a.', '..', '.', 'a...',
  'a'.repeat(64) + '.com', ('a'.repeat(60) + '.').repeat(5) + 'com', 'under_score.com', 'star*.com',
  'a!b$c&d\'e(f)g*h+i,j;k=l.com', 'a~b.com', 'a"b.com', 'a{b}.com', 'a`b.com', '\u2488.com', '\u2155.com',
  '\u0000.com', '\u1100\u1161.com', 'x\u0300.com', '\u0300x.com',
  '\u2028.com', '\u00a0.com', 'localhost', 'LOCALHOST', 'xn--nxasmq6b.com', 'xn--nxasmm1c.com',
].forEach((h) => {
  add(`http://${h}/p`);
  add(`foo://${h}/p`);
});

// IPv4 in its number forms, and the "ends in a number" rule.
[
  '1.2.3.4', '0x7f.1', '0x7F.0.0.1', '0177.0.0.1', '0177.1', '2130706433', '017700000001', '0x7f000001',
  '127.1', '127.0.1', '1.2.3.4.', '1.2.3.4..', '1.2.3.4.5', '256.0.0.1', '1.256.0.1', '1.2.256.1', '1.2.3.256',
  '1.2.65536', '1.16777216', '4294967295', '4294967296', '0xffffffff', '0x100000000', '0x', '0x.0x.0', '0X1.0',
  '08', '09.1', '0.0.0.08', '1.2.3.09', '00000000000000000000000001', '0x0000000000000000000000001', '1..2',
  '.1.2.3.4', 'a.1', 'a.0x', 'a.0x1', 'a.0xg', 'a.09', 'a.1.', '1.a', '1.0xg', 'example.123', 'example.1x',
  '\uff11\uff12\uff17.0.0.1', '%31.2.3.4', '1.2.3.4%2e', '0xffffffff1', '999999999999999999999',
  '1.2.3.4:80', '0.0.0.0', '00.00.00.00', '10.0.0.1',
].forEach((h) => {
  add(`http://${h}/`);
  add(`foo://${h}/`);
});

// IPv6 with compression and embedded IPv4.
[
  '::', '::1', '1::', '1:2:3:4:5:6:7:8', '1:2:3:4:5:6:7:8:9', '1:2:3:4:5:6:7::', '::2:3:4:5:6:7:8',
  '1::8', '1:0:0:0:0:0:0:8', '0:0:0:0:0:0:0:0', '1:0:0:2:0:0:0:3', '1:0:0:2:0:0:3:4', '0:0:1:0:0:0:0:0',
  '2001:DB8::1', '2001:db8:0:0:1:0:0:1', 'ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff', '12345::', '1:::2',
  ':1', '1:', '::1:', '1::2::3', '::ffff:1.2.3.4', '::1.2.3.4', '1:2:3:4:5:6:1.2.3.4', '1:2:3:4:5:6:7:1.2.3.4',
  '::1.2.3', '::1.2.3.4.5', '::1.2.3.256', '::01.2.3.4', '::1.2.3.4x', '::.1.2.3', '::ffff:0x7f.1.2.3', 'v1.x',
  '::%31', 'fe80::1%25eth0', '0::0', '00000::', '::0:0:0:0:0:0:0', '::0:0:0:0:0:0:0:0', ' ::1', '::1 ',
  'A:B:C:D:E:F:0:1',
].forEach((h) => {
  add(`http://[${h}]/`);
  add(`foo://[${h}]:8/`);
});

// Paths: dot segments (incl. %2e forms) and percent-encoding.
[
  '/a/b/../c', '/a/./b', '/a/b/..', '/a/b/.', '/..', '/../a', '/a/%2e%2E/b', '/a/%2e/b', '/a/.%2e/b',
  '/a/%2e./b', '/a/..%2f/b', '/a/...', '/a/..../b', '/a/%2f/b', '/a//b', '//', '/a/b/%2e%2e', '/a/b/%2E',
  '/a\\b\\..\\c', '/ sp ace', '/"<>`{}|^', '/%', '/%zz', '/%2', '/%41', '/\u00e9', '/\ud83d\ude00', '/\u0001\u007f',
  '/?#', '/a?b?c', '/a#b#c', '/a?"\'<>`#"\'<>`', '/a?q=\u00e9&r= s', '/a#\u00e9 x', '/;a=b,c', '/@:!$&\'()*+=',
].forEach((p) => {
  add(`http://h${p}`);
  add(`foo://h${p}`);
  add(`foo:${p}`);
});

// Relative references against bases.
const bases = [
  'http://example.com/dir/file?query#frag',
  'https://user:pw@example.com:8443/a/b/c',
  'foo://host/dir/file',
  'foo:/dir/file',
  'data:text/plain,opaque',
  'file:///C:/dir/file',
  'file://server/share/file',
];
[
  '', '.', '..', '../..', '../../../x', './x', 'x', 'x/../y', '/x', '//other/x', '///x', '?q', '#f', '?', '#',
  'g;x?y#s', 'g:h', 'http:x', 'http:/x', 'http://x', 'https:x', 'foo:x', 'file:x', '\\x', '\\\\x\\y', '/.//x',
  ' x ', 'C|', 'C|/x', '/C|/x', 'D:/x', 'a few words', '%2e%2e/x', '\t/x\n',
].forEach((r) => bases.forEach((b) => add(r, b)));

// File URLs and Windows drive letters.
[
  'file:', 'file:/', 'file://', 'file:///', 'file:///a/b', 'file://localhost/a', 'file://LOCALHOST/a',
  'file://host/a', 'file://HOST/a/../..', 'file:///C:/a/../..', 'file:///C|/a', 'file:///C:', 'file:C:/a',
  'file:/C|/a', 'file://C:/a', 'file://C|/a', 'file:c:\\a\\b', 'file:\\\\host\\share', 'file://host/C:/x',
  'file:///C:/../../x', 'file:///CC:/x', 'file:///C:x', 'file:///1:/x', 'file://[::1]/x', 'file://1.2.3.4/x',
  'file://0x7f.1/x', 'file://ex%41mple/x', 'file://a b/x', 'file://%zz/x', 'file:?q', 'file:#f',
  'file://host:80/x', 'file://user@host/x', 'FILE:///X', 'file:///a b/%2e/.', 'file://\u00e9.com/x',
  'file:..', 'file:.', 'file:/..', 'file:///C:/a/b/../../..',
].forEach((s) => add(s));
[
  ['C:/x', 'file:///D:/a'], ['/x', 'file:///D:/a'], ['//x', 'file:///D:/a'], ['x', 'file:///D:/a'],
  ['..', 'file:///D:/a'], ['../..', 'file:///D:'], ['?q', 'file:///D:/a?r'], ['', 'file:///D:/a?r#s'],
  ['file:x', 'file:///D:/a'], ['file:/x', 'file:///D:/a'], ['file:C|', 'file://h/a'], ['/', 'file://h/a/b'],
  ['file:', 'file://h/a?q'], ['file:?z', 'file://h/a?q'], ['file:#z', 'file://h/a?q'],
].forEach(([r, b]) => add(r, b));

// Blob origins and credentials in odd places.
[
  'blob:https://a.example:443/x', 'blob:http://a.example:81/x', 'blob:ftp://a.example/x', 'blob:foo://a/x',
  'blob:null/x', 'blob:', 'blob:file:///x', 'http://a:b:c@d/', 'http://a@b:c@d/', 'http://%61@b/',
  'http://a%3Ab@c/', 'http://\u00e9:\u00e9@h/', 'http://a/b@c', 'http://a:b/c', 'http://@/', 'http://:@a/',
  'http://user:pass@/', 'foo://user@/', 'foo://user:@h', 'http://u;=[]^|@h/',
].forEach((s) => add(s));

// Where node 20's URL (ada 2.9) departs from the URL Standard, the expected
// result is taken from an equivalent text that node gets right (null: failure).
// The IDNA ones follow from UTS #46 with CheckBidi as ICU applies it.
const corrections = new Map([
  // ".." at the end of a non-special path leaves an empty segment behind.
  ['foo://h/..', 'foo://h/'],
  ['foo:/..', 'foo:/'],
  ['../..\tfoo://host/dir/file', 'foo://host/'],
  ['../..\tfoo:/dir/file', 'foo:/'],
  // A base with an opaque path takes only a fragment-only reference.
  ['g;x?y#s\tdata:text/plain,opaque', null],
  // A label of Arabic-Indic digits alone, and a label mixing L and R, break the Bidi rule.
  ['http://\u0661\u0662\u0663.com/p', null],
  ['http://a\u05d0.com/p', null],
  // Punycode that decodes to plain ASCII is not a valid label.
  ['http://xn--zz-/p', null],
]);

function record(input, base) {
  const c = { input };
  if (base !== undefined) c.base = base;
  const key = base === undefined ? input : `${input}\t${base}`;
  let u;
  try {
    if (corrections.has(key)) {
      if (corrections.get(key) === null) throw new Error('fails');
      u = new URL(corrections.get(key));
    } else {
      u = base === undefined ? new URL(input) : new URL(input, base);
    }
  } catch {
    c.failure = true;
    return c;
  }
  for (const k of ['href', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname', 'search',
    'hash', 'origin']) c[k] = u[k];
  return c;
}

// URLSearchParams.set over existing queries.
const setCases = [
  ['https://app.selvo.example/app/tarnis?standalone=1&sv=1.0.0.2', 'qvb', '1'],
  ['https://app.selvo.example/app/tarnis?qvb=1&x=2', 'qvb', '2'],
  ['https://app.selvo.example/app/tarnis?qvb=1&x=2&qvb=3', 'qvb', '4'],
  ['https://app.selvo.example/app/tarnis', 'qvb', '1'],
  ['https://app.selvo.example/app/tarnis?', 'qvb', '1'],
  ['https://app.selvo.example/?a=b+c%20d&e', 'f', 'g h'],
  ['https://app.selvo.example/?a=%zz&b=%C3%A9', 'c', '\u00e9'],
  ['https://app.selvo.example/?&&a=1&&', 'a', '2'],
  ['https://app.selvo.example/?a==b=c', 'a', 'x=y&z'],
  ['https://app.selvo.example/?a=1#frag', 'b', '2'],
  ['https://app.selvo.example/?x=1', 'n a~m*e-._', '!\'()~*-._+/?#%'],
  ['https://app.selvo.example/?=empty', '', 'v'],
  ['https://app.selvo.example/?a', 'a', ''],
  ['foo:opaque?x=1', 'y', '2'],
  ['foo://h/p?x=\'1\'', 'y', '\'2\''],
  ['https://app.selvo.example/?q=%F0%9F%98%80', 'e', '\ud83d\ude00'],
  // Broken UTF-8 in the old query turns into U+FFFD, one per broken sequence.
  ['https://app.selvo.example/?a=%C3&b=%E2%82x&c=%F0%9F%98&d=%ED%A0%80&e=%FF%C0%80&f=%F4%90%80%80', 'g', '1'],
  ['https://app.selvo.example/?%E0%80%AF=%C3%28', 'g', '1'],
].map(([url, name, value]) => {
  const u = new URL(url);
  u.searchParams.set(name, value);
  return { url, name, value, href: u.href };
});

const records = parseCases.map(([i, b]) => record(i, b));
for (const key of corrections.keys())
  if (!parseCases.some(([i, b]) => (b === undefined ? i : `${i}\t${b}`) === key)) throw new Error(`unused correction ${key}`);

const out = { parse: records, set_query_param: setCases };
const file = join(dirname(fileURLToPath(import.meta.url)), 'cases.json');
writeFileSync(file, JSON.stringify(out, null, 1) + '\n');
console.log(`${out.parse.length} parse cases, ${setCases.length} set_query_param cases -> ${file}`);
