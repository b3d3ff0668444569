// Where the program is, under Node.js: the module's line tables read row by row, the C++
// library's inlined code placed on the programs' lines, and call stacks as Chromium, Firefox
// and WebKit write them mapped to a line or a function.
//
//     node tests/web/engine/locator.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  functionBodies, functionLines, lineRecords, lineRows, ownCallers, placedRows,
} from '../../../web/maker/line_records.mjs';
import { Locator } from '../../../web/engine/locator.js';

// As llvm-dwarfdump --debug-line writes them: a row without flags ends in a blank.
const TABLE = `debug_line[0x00000000]
include_directories[  1] = "fraction_demo"
include_directories[  2] = "/usr/include/wasm32-wasi/c++/v1"
file_names[  1]:
           name: "Main.cpp"
      dir_index: 1
file_names[  2]:
           name: "ostream"
      dir_index: 2

Address            Line   Column File   ISA Discriminator Flags
------------------ ------ ------ ------ --- ------------- -------------
0x0000000000000010     52      0      1   0             0  is_stmt
0x0000000000000018     56     15      1   0             0 ${''}
0x0000000000000020    190     14      2   0             0 ${''}
0x0000000000000028     57     60      1   0             0  is_stmt
0x0000000000000030    200      3      2   0             0  is_stmt
0x0000000000000038      0      0      1   0             0 ${''}
0x0000000000000040     64     27      1   0             0  is_stmt
0x0000000000000048     64     27      1   0             0  is_stmt end_sequence
`;
const OWN = ['fraction_demo/Main.cpp'];

// llvm-symbolizer --inlining --output-style=JSON on the rows in the library's header: the first
// was inlined into Main.cpp's line 57; the second is the library's own function.
const ANSWERS = [
  { Address: '0x20', Symbol: [
    { FileName: '/usr/include/wasm32-wasi/c++/v1/ostream', Line: 190 },
    { FileName: 'fraction_demo/Main.cpp', Line: 57 },
  ] },
  { Address: '0x30', Symbol: [{ FileName: '/usr/include/wasm32-wasi/c++/v1/ostream', Line: 200 }] },
].map((answer) => JSON.stringify(answer)).join('\n');

test('every row is read, those without flags too; ends and line 0 name no line', () => {
  assert.deepEqual(lineRows(TABLE).map(({ address, path, line }) => [address, path, line]), [
    [0x10, 'fraction_demo/Main.cpp', 52],
    [0x18, 'fraction_demo/Main.cpp', 56],
    [0x20, '/usr/include/wasm32-wasi/c++/v1/ostream', 190],
    [0x28, 'fraction_demo/Main.cpp', 57],
    [0x30, '/usr/include/wasm32-wasi/c++/v1/ostream', 200],
    [0x38, null, 0],
    [0x40, 'fraction_demo/Main.cpp', 64],
    [0x48, null, 64],
  ]);
});

test('inlined library code stands on the line it was inlined into; the rest is elsewhere',
  () => {
    const rows = placedRows(lineRows(TABLE), ownCallers(ANSWERS, new Set(OWN)));
    assert.deepEqual(lineRecords(rows, OWN).entries, [
      [0x10, 0, 52], [0x18, 0, 56], [0x20, 0, 57], [0x30, -1, 0], [0x40, 0, 64], [0x48, -1, 0],
    ]);
  });

test('a stack names the innermost frame in the programs\' own lines, by offset', () => {
  const rows = placedRows(lineRows(TABLE), ownCallers(ANSWERS, new Set(OWN)));
  const locator = new Locator({ codeStart: 0x100, ...lineRecords(rows, OWN) }, true);
  const cases = [
    // Chromium: the library's frame (passed over), then the program's.
    ['chromium', '    at write (wasm://wasm/1a2b:wasm-function[9]:0x134)\n'
      + '    at main (wasm://wasm/1a2b:wasm-function[8]:0x124)', { file: OWN[0], line: 57 }],
    ['firefox', 'fraction_demo_main@file:///p.html:wasm-function[8]:0x11c\n',
      { file: OWN[0], line: 56 }],
    ['a row with line 0', 'x@y:wasm-function[8]:0x13a', null],
    ['after the end of the sequence', 'x@y:wasm-function[8]:0x150', null],
    ['before any row', 'x@y:wasm-function[8]:0x8', null],
    ['no WebAssembly frame', 'at run (page.js:1:2)', null],
  ];
  for (const [name, stack, place] of cases) assert.deepEqual(locator.locate(stack), place, name);
  assert.equal(locator.exact, true);
});

test('where only the function is known: its lines, from the module\'s own functions', () => {
  // A module with three imports (two functions and a memory between them) and two functions.
  const module = Uint8Array.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x04, 0x01, 0x60, 0x00, 0x00, // type section: one type, () -> ()
    0x02, 0x15, 0x03, // import section, 3 imports
    0x01, 0x61, 0x01, 0x66, 0x00, 0x00, // a.f: a function
    0x01, 0x61, 0x01, 0x6d, 0x02, 0x01, 0x01, 0x02, // a.m: a memory, limits 1 to 2
    0x01, 0x61, 0x01, 0x67, 0x00, 0x00, // a.g: a function
    0x03, 0x03, 0x02, 0x00, 0x00, // function section: two functions
    0x0a, 0x08, 0x02, // code section, two bodies
    0x02, 0x00, 0x0b, // 2 bytes: at code offsets 2 to 4
    0x03, 0x00, 0x01, 0x0b, // 3 bytes: at 5 to 8
  ]);
  const bodies = functionBodies(module);
  assert.deepEqual(bodies, { first: 2, bodies: [[2, 4], [5, 8]] });
  const rows = [
    { address: 2, path: OWN[0], line: 10 }, { address: 3, path: OWN[0], line: 12 },
    { address: 3, path: OWN[0], line: 10 }, { address: 5, path: null, line: 0 },
    { address: 6, path: 'fraction_demo/wasi/wait.cpp', line: 8 },
    { address: 7, path: OWN[0], line: 30 },
  ];
  const records = functionLines(rows, [...OWN, 'fraction_demo/wasi/wait.cpp'], bodies);
  assert.deepEqual(records.functions, { 2: [[0, 10], [0, 12]], 3: [[0, 30], [1, 8]] });

  const locator = new Locator(records, false);
  assert.equal(locator.exact, false);
  // WebKit: a frame of an import's wrapper (no lines), then the program's.
  assert.deepEqual(locator.locate('1@<?>:wasm-function[1]\n3@<?>:wasm-function[3]\n'),
    { lines: [{ file: OWN[0], line: 30 }, { file: 'fraction_demo/wasi/wait.cpp', line: 8 }] });
  assert.equal(locator.locate('1@<?>:wasm-function[1]'), null);
});
