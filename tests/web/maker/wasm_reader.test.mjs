// The WebAssembly reader that the page's line records and the stepping module's rewrite share,
// under Node.js: numbers of several bytes, sections, imports of every kind, and modules that end
// early or hold what it cannot read.
//
//     node tests/web/maker/wasm_reader.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  Reader, SECTION, importedFunctions, sectionOf, sections,
} from '../../../web/maker/wasm_reader.mjs';

const HEADER = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];
const name = (text) => [text.length, ...new TextEncoder().encode(text)];
const section = (id, contents) => [id, contents.length, ...contents];
const imports = (...entries) => section(SECTION.IMPORT, [entries.length, ...entries.flat()]);
const entry = (field, ...description) => [...name('m'), ...name(field), ...description];

test('numbers of one to five bytes, and a number padded with a zero byte', () => {
  const cases = [
    [[0x00], 0], [[0x7f], 127], [[0x80, 0x01], 128], [[0xe5, 0x8e, 0x26], 624485],
    [[0xff, 0xff, 0xff, 0xff, 0x0f], 2 ** 32 - 1], [[0x85, 0x00], 5],
  ];
  for (const [bytes, value] of cases) {
    const r = new Reader(Uint8Array.from([...bytes, 0x2a]));
    assert.equal(r.u32(), value, bytes.join(' '));
    assert.equal(r.byte(), 0x2a, `${bytes.join(' ')}: the byte after it`);
  }
});

test('the sections with their bounds; the first of an id', () => {
  // A custom section whose size takes two bytes, then a type section.
  const custom = [...name('x'), 1, 2];
  const module = Uint8Array.from([...HEADER, 0, 0x84, 0x00, ...custom,
    ...section(SECTION.TYPE, [1, 0x60, 0, 0])]);
  assert.deepEqual(sections(module),
    [{ id: 0, start: 11, end: 15 }, { id: 1, start: 17, end: 21 }]);
  assert.deepEqual(sectionOf(module, SECTION.TYPE), { id: 1, start: 17, end: 21 });
  assert.equal(sectionOf(module, SECTION.CODE), null);
});

test('imported functions are counted among imports of every kind', () => {
  const cases = [
    ['no import section', [], 0],
    ['functions, types of two bytes', [entry('f', 0, 0x80, 0x01), entry('g', 0, 3)], 2],
    ['tables with and without a most', [entry('t', 1, 0x70, 0, 1), entry('u', 1, 0x6f, 1, 1,
      0x80, 0x02), entry('f', 0, 0)], 1],
    ['memories with and without a most', [entry('m', 2, 1, 1, 2), entry('n', 2, 0, 0x80, 0x01),
      entry('f', 0, 0)], 1],
    ['a global and a tag between functions', [entry('f', 0, 0), entry('g', 3, 0x7f, 1),
      entry('e', 4, 0, 1), entry('h', 0, 1)], 2],
  ];
  for (const [what, entries, functions] of cases) {
    const module = Uint8Array.from([...HEADER, ...(entries.length ? imports(...entries) : []),
      ...section(SECTION.CODE, [0])]);
    assert.equal(importedFunctions(module, sectionOf(module, SECTION.IMPORT)), functions, what);
  }
});

test('a module that ends early, or an import section not read to its end, stops the reader',
  () => {
    const cases = [
      ['a number cut off', () => new Reader(Uint8Array.from([0x80, 0x80])).u32(),
        /ends inside an entry/],
      ['a section longer than the module', () => sections(Uint8Array.from([...HEADER, 1, 5, 0])),
        /section 1 runs past the module's end/],
      ['a section size cut off', () => sections(Uint8Array.from([...HEADER, 1, 0x85])),
        /ends inside an entry/],
      ['an import section with a byte to spare', () => {
        const module = Uint8Array.from([...HEADER, ...section(SECTION.IMPORT,
          [1, ...entry('f', 0, 0), 0])]);
        return importedFunctions(module, sectionOf(module, SECTION.IMPORT));
      }, /does not end as read/],
    ];
    for (const [what, read, error] of cases) assert.throws(read, error, what);
  });
