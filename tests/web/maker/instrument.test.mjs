// The stepping module's rewrite under Node.js, on a module small enough to follow by hand: the
// calls it inserts and their order, the function indices it moves, and the code it refuses.
//
//     node tests/web/maker/instrument.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { instrument } from '../../../web/maker/instrument.mjs';

const name = (text) => [text.length, ...new TextEncoder().encode(text)];
const section = (id, contents) => [id, contents.length, ...contents];

/** A module that imports env.f and defines run (frame base in local 0, set to 16, then a call
 * of f and of g) and g (returns 5, with no frame); bodyOfG replaces g's body. Code offsets:
 * run's body from 2 (its instructions from 5), g's from 16. */
function moduleWith(bodyOfG = [0x00, 0x41, 0x05, 0x0f, 0x0b]) {
  const run = [0x01, 0x01, 0x7f, 0x41, 0x10, 0x21, 0x00, 0x10, 0x00, 0x10, 0x02, 0x1a, 0x0b];
  return new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, [2, 0x60, 0, 0, 0x60, 0, 1, 0x7f]),
    ...section(2, [1, ...name('env'), ...name('f'), 0x00, 0x00]),
    ...section(3, [2, 0, 1]),
    ...section(7, [2, ...name('run'), 0, 1, ...name('g'), 0, 2]),
    ...section(10, [2, run.length, ...run, bodyOfG.length, ...bodyOfG]),
    ...section(0, [...name('name'), 0]), // a custom section, which the rewrite drops
  ]);
}

const RECORDS = {
  functions: [
    { name: 'run', ranges: [[2, 15]], frameBase: 0 },
    { name: 'g', ranges: [[16, 21]], frameBase: null },
  ],
  // [address, file, line, function]: run's first row is its prologue's, at its start.
  rows: [[2, 0, 1, 0], [9, 0, 2, 0], [17, 0, 3, 1]],
};

test('the rewritten module reports entries, lines with their frame base, and returns', () => {
  const { module, reported } = instrument(moduleWith(), RECORDS);
  assert.ok(WebAssembly.validate(module));
  assert.deepEqual(reported, [1, 2]);
  assert.equal(WebAssembly.Module.customSections(new WebAssembly.Module(module), 'name').length,
    0);
  const calls = [];
  const { exports } = new WebAssembly.Instance(new WebAssembly.Module(module), {
    env: { f: () => calls.push('f') },
    step: {
      line: (row, base) => calls.push(`line ${row} ${base}`),
      enter: (fn) => calls.push(`enter ${fn}`),
      leave: (fn) => calls.push(`leave ${fn}`),
    },
  });
  exports.run();
  assert.deepEqual(calls, ['enter 0', 'line 1 16', 'f', 'enter 1', 'line 2 0', 'leave 1',
    'leave 0']);
  assert.equal(exports.g(), 5); // the export still names g, now three indices on
});

test('code it cannot read or follow stops the rewrite', () => {
  const cases = [
    { body: [0x00, 0xfd, 0x0c, 0x0b], error: /unknown opcode 0xfd/ },
    { body: [0x00, 0x41, 0x05, 0x0c, 0x00, 0x0b], error: /leaves the function by its own label/ },
    { body: [0x00, 0x02, 0x40, 0x41, 0x05, 0x0d, 0x01, 0x0b, 0x41, 0x05, 0x0b],
      error: /leaves the function by its own label/ },
    // A row inside an instruction's immediates: its offset is not where code starts.
    { body: [0x00, 0x41, 0x85, 0x01, 0x0f, 0x0b], rows: [[18, 0, 3, 1]],
      error: /not at an instruction's start/ },
  ];
  for (const { body, rows = [], error } of cases) {
    const g = { ...RECORDS.functions[1], ranges: [[16, 16 + body.length]] };
    const records = { functions: [RECORDS.functions[0], g],
      rows: [...RECORDS.rows.slice(0, 2), ...rows] };
    assert.throws(() => instrument(moduleWith(body), records), error, JSON.stringify(body));
  }
  const elsewhere = { ...RECORDS, functions: [RECORDS.functions[0], { name: 'g',
    ranges: [[17, 21]], frameBase: null }], rows: RECORDS.rows.slice(0, 2) };
  assert.throws(() => instrument(moduleWith(), elsewhere), /does not start where a body/);
  // A row of run's body before it sets its frame base.
  const early = { ...RECORDS, rows: [[2, 0, 1, 0], [5, 0, 2, 0], ...RECORDS.rows.slice(1)] };
  assert.throws(() => instrument(moduleWith(), early), /run: a row before its frame base is set/);
});
