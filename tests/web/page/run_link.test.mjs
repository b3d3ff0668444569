// A run's link under Node.js: what an address says, and the link a run's keys make.
//
//     node tests/web/page/run_link.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { RunKeys, linkOf, readLink } from '../../../web/page/run_link.js';

test('an address is read as exactly what it says', () => {
  const fraction = (inputs, step = null, after = false) => ({ name: 'fraction_demo', inputs,
    step, after });
  const refused = (error) => ({ name: 'fraction_demo', error });
  const MALFORMED = 'its input has a malformed %-escape';
  const EMPTY = 'it has an empty part (an & with nothing after it, or two together)';
  const NOT_LAST = (part) => `its “${part}” is not its last part, where a step must be`;
  const NOT_INPUT = (part) => `its part “${part}” is neither input=KEYS nor, last, step=N`;
  const cases = [
    ['fraction_demo', fraction([])],
    ['fraction_demo?', fraction([])],
    ['fraction_demo?input=2%203%0D', fraction(['2 3\r'])],
    ['fraction_demo?input=1%202?x%0D', fraction(['1 2?x\r'])],
    ['fraction_demo?input=1+2%0D', fraction(['1+2\r'])],
    ['fraction_demo?input=4%205%0D&input=%03', fraction(['4 5\r', '\x03'])],
    ['fraction_demo?input=&input=x', fraction(['', 'x'])],
    ['fraction_demo?input=a=b#c', fraction(['a=b#c'])],
    ['fraction_demo?input=%C2%9B2J', fraction(['\u009b2J'])],
    ['picture%5Fdemo', { name: 'picture_demo', inputs: [], step: null, after: false }],
    ['fraction_demo?input=2147483647%201%0D&step=12', fraction(['2147483647 1\r'], 12)],
    ['fraction_demo?input=3%20&after=9', fraction(['3 '], 9, true)],
    ['picture_demo?step=180000', { name: 'picture_demo', inputs: [], step: 180000, after: false }],
    ['fraction_demo?step=999999999', fraction([], 999999999)],
    ['fraction_demo?input=step=2', fraction(['step=2'])],
    // What is wrong with a step, in words that say it.
    ['fraction_demo?step=0', refused('its step is 0, and steps count from 1')],
    ['fraction_demo?after=00', refused('its step is 0, and steps count from 1')],
    ['fraction_demo?step=03', refused('its step, “03”, begins with 0 (write it as 3)')],
    ['fraction_demo?step=1.5', refused('its step, “1.5”, is not a whole number')],
    ['fraction_demo?step=-2', refused('its step, “-2”, is not a whole number')],
    ['fraction_demo?step=', refused('its step is empty')],
    ['fraction_demo?step=1234567890',
      refused('its step, “1234567890”, has more than 9 digits')],
    ['fraction_demo?step=2&input=x', refused(NOT_LAST('step=2'))],
    ['fraction_demo?step=2&after=3', refused(NOT_LAST('step=2'))],
    ['fraction_demo?step=3&', refused(EMPTY)],
    ['fraction_demo?input=2&&input=3', refused(EMPTY)],
    ['%E0%A4%A', null],
    ['fraction_demo?input=%E0%A4%A', refused(MALFORMED)],
    ['fraction_demo?input=%ED%A0%80', refused(MALFORMED)],
    ['fraction_demo?inputs=2', refused(NOT_INPUT('inputs=2'))],
    ['fraction_demo?input=2&x', refused(NOT_INPUT('x'))],
  ];
  for (const [fragment, said] of cases) assert.deepEqual(readLink(fragment), said, fragment);
});

test('a run\'s keys make a link that reads back as the same keys by wait', () => {
  // keys typed, each before the waits given (typed: [keys, waits after them])
  const cases = [
    [[], 'fraction_demo'],
    [[['', 1]], 'fraction_demo'],
    [[['6 1\r', 1]], 'fraction_demo?input=6%201%0D'],
    [[['', 1], ['4 5\r', 1], ['\x03', 0]], 'fraction_demo?input=4%205%0D&input=%03'],
    [[['2', 1], [' 3\r', 1], ['x', 0]], 'fraction_demo?input=2%203%0D&input=x'],
    [[['', 1], ['1', 2], ['\r', 0]], 'fraction_demo?input=1&input=&input=%0D'],
    [[['', 1], ['&input=?+#%', 0]], 'fraction_demo?input=%26input%3D%3F%2B%23%25'],
    [[['', 1], ['\ud83d!\u009d8;;x', 0]], 'fraction_demo?input=%EF%BF%BD!%C2%9D8%3B%3Bx'],
  ];
  for (const [typed, link] of cases) {
    const keys = new RunKeys();
    for (const [text, waits] of typed) {
      keys.typed(text);
      for (let i = 0; i < waits; i += 1) keys.waited();
    }
    assert.equal(linkOf('fraction_demo', keys.byWait), link, JSON.stringify(typed));
    const back = readLink(link).inputs;
    const wellFormed = keys.byWait.map((k) => k.replace(/\ud83d/, '\ufffd'));
    assert.deepEqual(back, wellFormed.slice(0, back.length), link);
  }
});

test('a stepped run\'s link names where it is paused, and reads back as it', () => {
  const cases = [
    [['2147483647 1\r'], { step: 40, after: false },
      'fraction_demo?input=2147483647%201%0D&step=40'],
    [[], { step: 1, after: false }, 'fraction_demo?step=1'],
    [['', 'x'], { step: 7, after: false }, 'fraction_demo?input=&input=x&step=7'],
    [['3 '], { step: 9, after: true }, 'fraction_demo?input=3%20&after=9'],
    [['12\x03'], { step: 9, after: true }, 'fraction_demo?input=12%03&after=9'],
  ];
  for (const [inputs, at, link] of cases) {
    assert.equal(linkOf('fraction_demo', inputs, at), link);
    assert.deepEqual(readLink(link), { name: 'fraction_demo', inputs, ...at });
  }
});
