// Values read from a program's memory, as the step view writes them: numbers, characters as C++
// writes them, classes, arrays with their first elements, pointers by the address they hold,
// and a value the program has not set as its first bytes.
//
//     node tests/web/page/value_text.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { describe, escapeChars } from '../../../web/page/value_text.js';

const int = (value, address = 0x200) => ({ type: 'int32_t', address, size: 4, value });
const char = (value, address = 0x200) => ({ type: 'char', address, size: 1, value });
const FRAC = { type: 'Frac', address: 0x100, size: 8,
  fields: [{ name: 'n', ...int(1, 0x100) }, { name: 'd', ...int(6, 0x104) }] };

test('a value as one line of text', () => {
  const cases = [
    [int(-7), '-7'],
    [{ type: 'uint64_t', address: 0x200, size: 8, value: 2n ** 40n }, '1099511627776'],
    [{ type: 'double', address: 0x200, size: 8, value: 0.5 }, '0.5'],
    [{ type: 'bool', address: 0x200, size: 1, value: false }, 'false'],
    [FRAC, '{n = 1, d = 6}'],
    // A pointer by the address it holds, not the one where it lives.
    [{ type: 'const Frac *', address: 0x108, size: 4, pointsTo: 0x100, target: FRAC },
      '0x100 -> {n = 1, d = 6}'],
    [{ type: 'Frac *', address: 0x108, size: 4, pointsTo: 0, target: null }, '0x0'],
    [{ type: 'Frac * *', address: 0x10c, size: 4, pointsTo: 0x108, target: null }, '0x108'],
    [{ type: 'char[6]', address: 0x118, size: 6, count: 6,
      elements: ['h', 'i', '\t', '\0'].map((c) => char(c)) }, "[6] {'h', 'i', '\\t', '\\0', ...}"],
    [{ type: 'int32_t[2]', address: 0x120, size: 8, count: 2, elements: [int(1), int(2)] },
      '[2] {1, 2}'],
    [{ type: 'Colour', address: 0x200, size: 0 }, '?'],
    [{ type: 'int32_t', address: 0xfffe, size: 4, outside: true },
      '(outside memory at 0xfffe)'],
  ];
  for (const [value, want] of cases) assert.equal(describe(value), want, value.type);
});

test('a value not initialised: its size and first bytes, never a value', () => {
  const unset = (value, size, bytes) => ({ ...value, size, unset: true, bytes });
  const cases = [
    [unset(int(2168), 4, [0x78, 0x08, 0, 0]), 'not initialised (4 bytes: 78 08 00 00)'],
    [unset(char('\0'), 1, [0]), 'not initialised (1 byte: 00)'],
    // A class or pointer marked as a whole: its fields and target are not shown.
    [unset(FRAC, 8, [1, 0, 0, 0, 6, 0, 0, 0]),
      'not initialised (8 bytes: 01 00 00 00 06 00 00 00)'],
    [unset({ type: 'Frac *', address: 0x108, pointsTo: 0x100, target: null }, 4, [0, 1, 0, 0]),
      'not initialised (4 bytes: 00 01 00 00)'],
    // Of a larger one, the first eight bytes, and a mark that more follow.
    [unset({ type: 'char[256]', address: 0x300, count: 256, elements: [] }, 256,
      [0, 0, 0, 0, 0x78, 0, 0, 0]), 'not initialised (256 bytes: 00 00 00 00 78 00 00 00 …)'],
    // Within an array, each element marked by itself.
    [{ type: 'char[2]', address: 0x300, size: 2, count: 2,
      elements: [char('x', 0x300), unset(char('\0', 0x301), 1, [0])] },
    "[2] {'x', not initialised (1 byte: 00)}"],
  ];
  for (const [value, want] of cases) assert.equal(describe(value), want, value.type);
});

test('characters as C++ writes them, alone and in a string literal', () => {
  const cases = [
    ['x', "'x'"], ['\0', "'\\0'"], ['\x07', "'\\a'"], ['\t', "'\\t'"], ['\n', "'\\n'"],
    ['\r', "'\\r'"], ['\x1b', "'\\x1b'"], ['\x7f', "'\\x7f'"], ['\xc3', "'\\xc3'"],
    ["'", "'\\''"], ['\\', "'\\\\'"], ['"', "'\"'"],
  ];
  for (const [value, want] of cases) {
    assert.equal(describe(char(value)), want, JSON.stringify(value));
  }
  assert.equal(escapeChars('say "hi"\x1b\n', '"'), 'say \\"hi\\"\\x1b\\n');
  assert.equal(escapeChars("it's", '"'), "it's");
});
