// A program's input as a terminal gives it, which the line discipline fills as keys are typed
// and a run to a step is given up front: reads take records in order, in pieces as they ask,
// and never join two.
//
//     node tests/web/engine/input_records.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { InputRecords } from '../../../web/engine/input_records.js';

const bytes = (text) => new TextEncoder().encode(text);
const text = (piece) => (piece === null ? null : new TextDecoder().decode(piece));

test('reads take a record in pieces, never two at once, and an empty record ends input', () => {
  const began = [];
  const input = new InputRecords([bytes('2 3\n'), bytes('x'), new Uint8Array()],
    { began: (index) => began.push(index) });
  // Each row: what a read asks for, what it gets, and what a read would then get at once.
  const reads = [
    [2, '2 ', { bytes: 2, end: false }],
    [100, '3\n', { bytes: 1, end: false }],
    [100, 'x', { bytes: 0, end: true }],
    [100, '', null],
    [100, null, null],
  ];
  for (const [max, got, after] of reads) {
    assert.equal(text(input.read(max)), got, `read(${max})`);
    assert.deepEqual(input.available(), after, `after read(${max}) of ${got}`);
  }
  assert.deepEqual(began, [0, 1, 2], 'each record begun once, by its index');
});

test('records typed later wake the reader, and a signal drops what is unread', () => {
  const began = [];
  const input = new InputRecords([], { began: (index) => began.push(index) });
  let woken = 0;
  const stop = input.onInput(() => { woken += 1; });
  assert.equal(input.read(10), null, 'nothing yet');
  input.push(bytes('4 5\n'));
  input.push(bytes('6 7\n'));
  assert.equal(text(input.read(2)), '4 ');
  input.clear();
  assert.equal(input.available(), null, 'the half-read line and the next one dropped');
  input.push(bytes('8 9\n'));
  stop();
  input.push(bytes('\n'));
  assert.equal(woken, 3, 'told of each record until it stopped listening');
  assert.equal(text(input.read(100)), '8 9\n');
  assert.deepEqual(began, [0, 2], 'indices count the dropped records too');
});
