// The page's line discipline under Node.js: keys against what is echoed and what the program
// reads, in canonical mode and in the key wait's non-canonical mode, with Linux's defaults.
//
//     node tests/web/page/line_discipline.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { LineDiscipline } from '../../../web/page/line_discipline.js';

/** Types keys into a fresh discipline; returns the echo, every read record, and signals. */
function typed(keys, keyMode = false) {
  let echo = '';
  const signals = [];
  const discipline = new LineDiscipline({
    keyMode,
    echo: (text) => { echo += text; },
    signal: (name) => signals.push(name),
  });
  discipline.receive(keys);
  const reads = [];
  for (let record = discipline.read(4096); record !== null; record = discipline.read(4096)) {
    reads.push(new TextDecoder().decode(record));
  }
  return { echo, reads, signals };
}

test('canonical mode: echo and lines read, key by key', () => {
  // keys, echo, lines read, signals
  const cases = [
    ['2 3\r', '2 3\n', ['2 3\n'], []],
    ['2\r3\n', '2\n3\n', ['2\n', '3\n'], []],
    ['9\x7f2\r', '9\b \b2\n', ['2\n'], []],
    ['\t\x7f\r', '\t\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\n', ['\n'], []],
    ['7 7\x15\r', '7 7\b \b\b \b\b \b\n', ['\n'], []],
    ['5\x08 3\r', '5^H 3\n', ['5\x08 3\n'], []],
    ['7 7\x17\r', '7 7\b \b\n', ['7 \n'], []],
    ['12 345\x17\r', '12 345\b \b\b \b\b \b\n', ['12 \n'], []],
    ['1 2  \x17\r', '1 2  \b \b\b \b\b \b\n', ['1 \n'], []],
    ['4 x-y\x17\r', '4 x-y\b \b\n', ['4 x-\n'], []],
    ['\x17\x7f\r', '\n', ['\n'], []],
    ['2 \x123\r', '2 ^R\n2 3\n', ['2 3\n'], []],
    ['2 3\x04', '2 3', ['2 3'], []],
    ['\x04', '', [''], []],
    ['5\x1a\x13\x11 3\r', '5 3\n', ['5 3\n'], []],
    ['\x1b[A\r', '^[[A\n', ['\x1b[A\n'], []],
    ['7\x03', '7^C', [], ['interrupt']],
    ['2 3\r7\x1c9', '2 3\n7^\\', [], ['quit']],
    ['é€\x7f\r', 'é€\b \b\n', ['é\n'], []],
    // 8-bit controls: shown as the ESC sequence they stand for, never passed to the terminal
    ['\u009b8m2 3\r', '^[[8m2 3\n', ['\u009b8m2 3\n'], []],
    ['\u009d8;;x\u009c!\r', '^[]8;;x^[\\!\n', ['\u009d8;;x\u009c!\n'], []],
    ['\u0080\u009f\x7f\r', '^[@^[_\b \b\b \b\b \b\n', ['\u0080\n'], []],
    ['\u00a0\u00ff\r', '\u00a0\u00ff\n', ['\u00a0\u00ff\n'], []],
    // half a surrogate pair, as a paste may bring: the program gets U+FFFD, which is echoed
    ['\ud83d2\udca9 😀\r', '\ufffd2\ufffd 😀\n', ['\ufffd2\ufffd 😀\n'], []],
  ];
  for (const [keys, echo, reads, signals] of cases) {
    assert.deepEqual(typed(keys), { echo, reads, signals }, JSON.stringify(keys));
  }
});

test('non-canonical mode: keys as they come, unechoed; signal keys still signal', () => {
  const cases = [
    ['x', ['x'], []],
    ['\x1b[A', ['\x1b[A'], []],
    ['hello world', ['hello world'], []],
    ['\r', ['\r'], []],
    ['\x08', ['\x08'], []],
    ['\x1a', [], []],
    ['\x13\x11', [], []],
    ['ab\x03cd', [], ['interrupt']],
    ['\x1c', [], ['quit']],
    ['\u009b', ['\u009b'], []],
  ];
  for (const [keys, reads, signals] of cases) {
    assert.deepEqual(typed(keys, true), { echo: '', reads, signals }, JSON.stringify(keys));
  }
});

test('reads take at most what they ask, and never join two lines', () => {
  const discipline = new LineDiscipline({ keyMode: false, echo: () => {}, signal: () => {} });
  discipline.receive('12345\r6\r');
  const decode = (record) => new TextDecoder().decode(record);
  assert.deepEqual(discipline.available(), { bytes: 6, end: false });
  assert.equal(decode(discipline.read(4)), '1234');
  assert.equal(decode(discipline.read(4)), '5\n');
  assert.equal(decode(discipline.read(4)), '6\n');
  assert.equal(discipline.read(4), null);
  discipline.receive('\x04');
  assert.deepEqual(discipline.available(), { bytes: 0, end: true });
});

test('a listener hears each input until it is removed', () => {
  const discipline = new LineDiscipline({ keyMode: true, echo: () => {}, signal: () => {} });
  let heard = 0;
  const stop = discipline.onInput(() => { heard += 1; });
  discipline.receive('a');
  stop();
  discipline.receive('b');
  assert.equal(heard, 1);
  assert.equal(discipline.input.listeners.size, 0, 'a removed listener is still held');
});
