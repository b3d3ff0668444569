// Values read from memory through types as the stepping module's debugging records give them:
// a small memory laid out by hand, each value read as a tree whose every node says where it
// lives (address and size) and what it holds; leftover bytes marked as not initialised, and a
// pointer followed only where it may be.
//
//     node tests/web/engine/step_values.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readValue, typeName, unsetBytes } from '../../../web/engine/step_values.js';

const types = {
  int: { kind: 'base', name: 'int32_t', size: 4, encoding: 'signed' },
  u64: { kind: 'base', name: 'uint64_t', size: 8, encoding: 'unsigned' },
  char: { kind: 'base', name: 'char', size: 1, encoding: 'char' },
  bool: { kind: 'base', name: 'bool', size: 1, encoding: 'bool' },
  double: { kind: 'base', name: 'double', size: 8, encoding: 'float' },
  frac: { kind: 'struct', name: 'Frac', size: 8, fields: [{ name: 'n', offset: 0, type: 'int' },
    { name: 'd', offset: 4, type: 'int' }] },
  constFrac: { kind: 'const', target: 'frac' },
  fracPointer: { kind: 'pointer', target: 'constFrac' },
  fracReference: { kind: 'reference', target: 'frac' },
  pointerPointer: { kind: 'pointer', target: 'fracPointer' },
  pointerPointerPointer: { kind: 'pointer', target: 'pointerPointer' },
  constVoid: { kind: 'const', target: null },
  voidPointer: { kind: 'pointer', target: 'constVoid' },
  chars: { kind: 'array', target: 'char', counts: [6] },
  grid: { kind: 'array', target: 'int', counts: [3, 2] },
  count: { kind: 'typedef', name: 'count_t', target: 'int' },
  colour: { kind: 'other', name: 'Colour' },
};

/** One page of memory: a Frac {1, 6} at 0x100 and the values that refer to it after it. */
function laidOut() {
  const memory = new WebAssembly.Memory({ initial: 1 });
  const view = new DataView(memory.buffer);
  view.setInt32(0x100, 1, true);
  view.setInt32(0x104, 6, true);
  view.setUint32(0x108, 0x100, true); // const Frac *
  view.setUint32(0x10c, 0x100, true); // Frac &
  view.setUint32(0x110, 0, true); // a null pointer
  view.setUint32(0x114, 0x100, true); // const void *
  new Uint8Array(memory.buffer, 0x118, 6).set([0x68, 0x69, 0x09, 0x00, 0x1b, 0xc3]);
  [1, 2, 3, 4, 5, 6].forEach((n, i) => view.setInt32(0x120 + i * 4, n, true));
  view.setBigUint64(0x138, 2n ** 40n, true);
  view.setFloat64(0x140, 0.5, true);
  view.setUint8(0x148, 1);
  view.setUint32(0x150, 0x108, true); // const Frac **
  view.setUint32(0x154, 0x150, true); // const Frac ***
  view.setInt32(0x158, -7, true);
  return memory;
}

const FRAC = { type: 'Frac', address: 0x100, size: 8, fields: [
  { name: 'n', type: 'int32_t', address: 0x100, size: 4, value: 1 },
  { name: 'd', type: 'int32_t', address: 0x104, size: 4, value: 6 }] };
const POINTER = { type: 'const Frac *', address: 0x108, size: 4, pointsTo: 0x100,
  target: { ...FRAC, type: 'const Frac' } };

test('each value as a tree, every node with its address and size', () => {
  const memory = laidOut();
  const char = (address, value) => ({ type: 'char', address, size: 1, value });
  const int = (address, value) => ({ type: 'int32_t', address, size: 4, value });
  const cases = [
    ['int', 0x158, int(0x158, -7)],
    ['u64', 0x138, { type: 'uint64_t', address: 0x138, size: 8, value: 2n ** 40n }],
    ['double', 0x140, { type: 'double', address: 0x140, size: 8, value: 0.5 }],
    ['bool', 0x148, { type: 'bool', address: 0x148, size: 1, value: true }],
    ['char', 0x11d, char(0x11d, '\xc3')],
    ['count', 0x158, { ...int(0x158, -7), type: 'count_t' }],
    ['frac', 0x100, FRAC],
    ['constFrac', 0x100, { ...FRAC, type: 'const Frac' }],
    ['fracPointer', 0x108, POINTER],
    ['fracReference', 0x10c, { type: 'Frac &', address: 0x10c, size: 4, pointsTo: 0x100,
      target: FRAC }],
    ['fracPointer', 0x110, { type: 'const Frac *', address: 0x110, size: 4, pointsTo: 0,
      target: null }],
    // Nothing is read through a pointer to void.
    ['voidPointer', 0x114, { type: 'const void *', address: 0x114, size: 4, pointsTo: 0x100,
      target: null }],
    // Pointers are followed two deep: the third is shown by its address alone.
    ['pointerPointerPointer', 0x154, { type: 'const Frac * * *', address: 0x154, size: 4,
      pointsTo: 0x150, target: { type: 'const Frac * *', address: 0x150, size: 4,
        pointsTo: 0x108, target: { ...POINTER, target: null } } }],
    // An array: its first four elements, of an array of arrays the first.
    ['chars', 0x118, { type: 'char[6]', address: 0x118, size: 6, count: 6, elements: [
      char(0x118, 'h'), char(0x119, 'i'), char(0x11a, '\t'), char(0x11b, '\0')] }],
    ['grid', 0x120, { type: 'int32_t[3][2]', address: 0x120, size: 24, count: 3, elements: [
      { type: 'int32_t[2]', address: 0x120, size: 8, count: 2,
        elements: [int(0x120, 1), int(0x124, 2)] }] }],
    ['colour', 0x158, { type: 'Colour', address: 0x158, size: 0 }],
    ['int', 65534, { type: 'int32_t', address: 65534, size: 4, outside: true }],
    ['fracPointer', 0x110 - 0x10000, { type: 'const Frac *', address: 0x110 - 0x10000,
      size: 4, outside: true }],
  ];
  for (const [id, address, want] of cases) {
    assert.deepEqual(readValue(memory, types, id, address), want, `${id} at ${address}`);
  }
  assert.equal(typeName(types, 'grid'), 'int32_t[3][2]');
});

test('bytes the program has not set: a number or pointer with any, a class with all', () => {
  const memory = laidOut();
  const bytes = new Uint8Array(memory.buffer);
  // The spans of locals whose lives began at 0x100 (a Frac) and 0x108 (a pointer), with the
  // bytes there then.
  const spans = [{ start: 0x100, before: bytes.slice(0x100, 0x10c) }];
  const fresh = unsetBytes(memory, spans);
  const unset = (address, size, first) => ({ unset: true, size, address, bytes: first });
  assert.deepEqual(readValue(memory, types, 'frac', 0x100, 0, fresh), { ...FRAC,
    ...unset(0x100, 8, [1, 0, 0, 0, 6, 0, 0, 0]), fields: [
      { ...FRAC.fields[0], ...unset(0x100, 4, [1, 0, 0, 0]) },
      { ...FRAC.fields[1], ...unset(0x104, 4, [6, 0, 0, 0]) }] });
  assert.deepEqual(readValue(memory, types, 'fracPointer', 0x108, 0, fresh),
    { ...POINTER, target: null, ...unset(0x108, 4, [0, 1, 0, 0]) });
  // Once d's every byte is written, the Frac is no longer all unset: n alone is.
  new DataView(memory.buffer).setInt32(0x104, -1, true);
  const partly = readValue(memory, types, 'frac', 0x100, 0, fresh);
  assert.equal(partly.unset, undefined);
  assert.deepEqual(partly.fields.map((field) => [field.name, field.unset ?? false]),
    [['n', true], ['d', false]]);
  // A large value shows its first eight bytes.
  const wide = unsetBytes(memory, [{ start: 0x118, before: bytes.slice(0x118, 0x138) }]);
  assert.deepEqual(readValue(memory, types, 'grid', 0x120, 0, wide).bytes,
    [1, 0, 0, 0, 2, 0, 0, 0]);
});
