// A program of the stepping module run to a step under Node.js, its state there read through
// the records made from the module's debugging records: the line, the call stack and each
// frame's call, each frame's variables with their types and values (leftover bytes marked as
// not initialised) and where they live in memory, the output by then and the picture in memory,
// all of it plain data.
//
//     node tests/web/engine/stepper.test.mjs STEP_MODULE STEP_RECORDS PAGE_MODULE
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { runToStep } from '../../../web/engine/stepper.js';
import { describe } from '../../../web/page/value_text.js';

const [stepFile, debugInfoFile, pageFile] = process.argv.slice(2);
const module = new WebAssembly.Module(readFileSync(stepFile));
const debugInfo = JSON.parse(readFileSync(debugInfoFile, 'utf8'));
const bytes = (text) => new TextEncoder().encode(text);
const text = (written) => new TextDecoder().decode(written);
const OVERFLOW = bytes('2147483647 1\n');

/** The run stopped at the nth step (the first by default) in function `name`, at `line` if
 * given. */
const stopIn = (name, line, { nth = 1, ...options }) => {
  let seen = 0;
  return runToStep(module, debugInfo, { ...options, until: (place) => place.name === name
    && (line === undefined || place.line === line) && (seen += 1) === nth });
};

/** A frame's variable as text: "type name = value". */
const shown = (frame, name) => {
  const variable = frame.variables.find((v) => v.name === name);
  return variable && `${variable.type} ${name} = ${describe(variable)}`;
};

test('a variable at a line of a function, with its type and value', async () => {
  // Where the run stops (the nth step in a function, at a line), and the variables of a frame
  // there (0 the innermost), each as "type name = value".
  const fraction = { program: 'fraction_demo', input: OVERFLOW };
  const picture = { program: 'picture_demo' };
  const THIS_PIXEL = /^Pixel \* this = 0x[0-9a-f]+ -> \{red = 128, green = 255, blue = 255\}$/;
  const cases = [
    // The wrapping multiply that makes -5/6 of 1/6 + 2147483647/1: its second call, p * d,
    // 2147483647 * 6, wraps to -6, which the add then takes as its second operand.
    [fraction, 'wrapping_mul', 11, 1, 0, { a: 'int32_t a = 1', b: 'int32_t b = 1' }],
    [fraction, 'wrapping_mul', 11, 2, 0, { a: 'int32_t a = 2147483647', b: 'int32_t b = 6' }],
    [fraction, 'wrapping_add', 15, 1, 0, { a: 'int32_t a = 1', b: 'int32_t b = -6' }],
    [fraction, 'Frac::add', 28, 1, 0,
      { this: /^const Frac \* this = 0x[0-9a-f]+ -> \{n = 1, d = 6\}$/ }],
    [fraction, 'Frac::add', 28, 1, 1, { existing: 'const Frac existing = {n = 1, d = 6}',
      entered: 'Frac entered = {n = 2147483647, d = 1}' }],
    // Until its declaration has run, a local holds leftover bytes: they are shown as such.
    [fraction, 'main', 53, 1, 0,
      { existing: /^const Frac existing = not initialised \(8 bytes: [0-9a-f ]{23}\)$/ }],
    [fraction, 'main', 56, 1, 0, { existing: 'const Frac existing = {n = 1, d = 6}',
      numerator: /^int32_t numerator = not initialised \(4 bytes: [0-9a-f ]{11}\)$/ }],
    [fraction, 'main', 64, 1, 0, { numerator: 'int32_t numerator = 0' }],
    // The grey square's first pixel: each channel clamped, the pixel filled one by one.
    [picture, 'clamp_channel', undefined, 1, 0, { value: 'int32_t value = 128' }],
    [picture, 'Pixel::set_pixel', 21, 1, 0, { this: THIS_PIXEL }],
    [picture, 'fill_square', 10, 1, 0, { x: 'int32_t x = 100', y: 'int32_t y = 60' }],
    [picture, 'fill_square', 10, 1, 2, { image:
      /^Image & image = 0x[0-9a-f]+ -> \[720\] \{\[240\] \{\{red = 255, green = 255/ }],
  ];
  for (const [{ program, input }, name, at, nth, frame, wants] of cases) {
    const state = await stopIn(name, at, { name: program, input, nth });
    const where = `${program}: ${name} (${nth}) at ${at}, frame ${frame}`;
    assert.equal(state.status, 'step', where);
    assert.equal(state.stack[0].name, name, where);
    for (const [variable, want] of Object.entries(wants)) {
      if (typeof want === 'string') assert.equal(shown(state.stack[frame], variable), want, where);
      else assert.match(shown(state.stack[frame], variable), want, where);
    }
  }
});

test('each variable, and each part of it, where it lives in memory', async () => {
  const variable = (state, frame, name) => state.stack[frame].variables
    .find((v) => v.name === name);
  // Frac::add's this points to its caller's existing: the pointer lives in its own frame and
  // holds the address where existing lives, whose fields lie at their offsets.
  const adding = await stopIn('Frac::add', 28, { name: 'fraction_demo', input: OVERFLOW });
  const self = variable(adding, 0, 'this');
  const existing = variable(adding, 1, 'existing');
  assert.equal(self.size, 4);
  assert.equal(self.pointsTo, existing.address);
  assert.equal(self.target.address, existing.address);
  assert.ok(self.address + self.size <= existing.address || self.address >= existing.address + 8);
  assert.deepEqual([existing.size, ...existing.fields.map(({ name, address, size }) =>
    `${name} at +${address - existing.address}, ${size} bytes`)],
  [8, 'n at +0, 4 bytes', 'd at +4, 4 bytes']);
  // picture_demo's image is a reference to its storage: the picture, every pixel in its place.
  const filling = await stopIn('fill_square', 10, { name: 'picture_demo' });
  const image = variable(filling, 2, 'image');
  assert.equal(image.pointsTo, filling.storage);
  assert.deepEqual([image.target.address, image.target.size], [filling.storage, 720 * 240 * 12]);
  const [column] = image.target.elements;
  assert.deepEqual([column.address, column.size], [filling.storage, 240 * 12]);
  assert.deepEqual(column.elements.slice(0, 2).map(({ address, size }) => [address, size]),
    [[filling.storage, 12], [filling.storage + 12, 12]]);
  // The variables in scope in a frame never share a byte.
  for (const state of [adding, filling]) {
    for (const frame of state.stack) {
      const spans = frame.variables.map(({ address, size }) => [address, address + size])
        .sort(([a], [b]) => a - b);
      spans.slice(1).forEach(([start], i) => assert.ok(start >= spans[i][1], frame.name));
    }
  }
});

test('the state is plain data: a clone of it is the same state', async () => {
  const runs = [
    { name: 'fraction_demo', input: OVERFLOW, step: 400 },
    { name: 'picture_demo', input: bytes('x'), step: Infinity, storageLength: 64 },
  ];
  for (const run of runs) {
    const state = await runToStep(module, debugInfo, run);
    assert.deepEqual(structuredClone(state), state, run.name);
  }
  // A program that keeps no storage has none to copy.
  const fraction = await runToStep(module, debugInfo, { ...runs[0], storageLength: 64 });
  assert.deepEqual([fraction.storage, fraction.storageBytes], [null, null]);
});

test('the call stack innermost first, each frame at its own line', async () => {
  const state = await stopIn('wrapping_mul', 11, { name: 'fraction_demo', input: OVERFLOW });
  assert.deepEqual(state.stack.map(({ name, file, line }) => `${name} ${file}:${line}`), [
    'wrapping_mul fraction_demo/Main.cpp:11',
    'Frac::add fraction_demo/Main.cpp:28',
    'main fraction_demo/Main.cpp:68',
  ]);
  assert.deepEqual(state.place, { file: 'fraction_demo/Main.cpp', line: 11 });
});

test('each frame is known by its call: the same at each of its steps, a new one for each call',
  async () => {
    // main's line 68 calls get_n, get_d and add in turn, each at the same depth.
    const run = { name: 'fraction_demo', input: bytes('2 3\n') };
    const places = [];
    await runToStep(module, debugInfo, { ...run, until: (place) => {
      places.push(place);
      return place.name === 'main' && place.line === 69;
    } });
    const getN = places.find((place) => place.name === 'Frac::get_n');
    const getD = places.find((place) => place.name === 'Frac::get_d');
    const add = places.filter((place) => place.name === 'Frac::add');
    assert.equal(getN.depth, getD.depth);
    assert.notEqual(getN.call, getD.call);
    assert.ok(add.length > 1 && add.every((place) => place.call === add[0].call));
    assert.ok(places.filter((place) => place.name === 'main')
      .every((place) => place.call === places[0].call));
    // The state gives the calls on the stack, innermost first, as its frames have them.
    const state = await runToStep(module, debugInfo, { ...run, step: add[1].step });
    assert.deepEqual(state.calls, state.stack.map((frame) => frame.call));
    assert.equal(state.calls[0], add[0].call);
  });

test('a local whose declaration runs no code: its bytes, not initialised until written',
  async () => {
    // picture_demo's key wait reads into char buffer[256] through read_input's pointer to it:
    // the frame that owns the buffer and the pointer show the same, before the read and after.
    const run = { name: 'picture_demo', input: bytes('x') };
    const [before, after] = await Promise.all([22, 23].map((line) => stopIn('read_input', line,
      run)));
    const pointed = (state) => describe(state.stack[0].variables.find((v) => v.name === 'buffer')
      .target);
    const owned = (state) => state.stack[1].variables.find((v) => v.name === 'buffer');
    assert.equal(before.stack[1].name, 'wait_for_key');
    assert.match(describe(owned(before)), /^not initialised \(256 bytes: [0-9a-f ]+ …\)$/);
    assert.match(pointed(before), /^not initialised \(1 byte: [0-9a-f]{2}\)$/);
    const firstByte = (text) => /bytes?: ([0-9a-f]{2})/.exec(text)[1];
    assert.equal(firstByte(pointed(before)), firstByte(describe(owned(before))));
    assert.equal(pointed(after), "'x'");
    assert.equal(describe(owned(after).elements[0]), "'x'");
    assert.match(describe(owned(after).elements[1]), /^not initialised \(1 byte: /);
    // Back in the frame that owns it, after the read: its first byte is what was read.
    const back = await stopIn('wait_for_key', 45, run);
    assert.match(shown(back.stack[0], 'buffer'), /^char\[256\] buffer = \[256\] \{'x', not init/);

    // An object under construction: the constructor's this and the caller's local agree.
    const constructing = await stopIn('Frac::Frac', 24, { name: 'fraction_demo' });
    const object = describe(constructing.stack[0].variables.find((v) => v.name === 'this')
      .target);
    assert.match(object, /^not initialised \(8 bytes: /);
    assert.equal(shown(constructing.stack[1], 'existing'), `const Frac existing = ${object}`);
  });

test('step 1 is the first line of main, and steps count from there', async () => {
  const first = await runToStep(module, debugInfo, { name: 'fraction_demo', step: 1 });
  assert.deepEqual(first.stack.map(({ name, line }) => [name, line]), [['main', 53]]);
  const second = await runToStep(module, debugInfo, { name: 'fraction_demo', step: 2 });
  assert.equal(second.steps, 2);
  assert.equal(second.stack[0].name, 'Frac::Frac'); // into the constructor, called from main
});

test('the output by a step: what was written, not what the stream still holds', async () => {
  // At the read, the prompt has been flushed; in the add, its result is not written yet.
  const waiting = await runToStep(module, debugInfo, { name: 'fraction_demo', step: Infinity });
  assert.equal(waiting.status, 'waiting');
  assert.deepEqual(waiting.place, { file: 'fraction_demo/Main.cpp', line: 64 });
  assert.match(text(waiting.stdout), />> $/);
  const adding = await stopIn('wrapping_add', 15, { name: 'fraction_demo', input: OVERFLOW });
  assert.doesNotMatch(text(adding.stdout), /summation/);
  // Standard output on a terminal goes out at each line's end: the rest waits in the buffer.
  assert.match(text(adding.stdout), />> \n\n$/);
  assert.equal(text(adding.buffered), 'The summation of your fraction and an existing is: ');
  const end = await runToStep(module, debugInfo, { name: 'fraction_demo', input: OVERFLOW,
    step: Infinity });
  assert.equal(end.status, 'waiting'); // it then sleeps until it is ended
  assert.match(text(end.stdout), /is: -5\/6\.\n/);
  assert.equal(text(end.buffered), '');
  assert.equal(text(end.stderr), '');
});

test('the picture in memory at a step, and at the end of the run', async () => {
  const PIXEL = 12;
  const HEIGHT = 240;
  const storageLength = 720 * HEIGHT * PIXEL;
  const pixel = (state, x, y) => {
    const { buffer, byteOffset } = state.storageBytes;
    const view = new DataView(buffer, byteOffset + (x * HEIGHT + y) * PIXEL);
    return [0, 4, 8].map((at) => view.getInt32(at, true));
  };
  const run = { name: 'picture_demo', input: bytes('x'), storageLength };
  const before = await stopIn('fill_square', 10, run);
  assert.equal(before.storageBytes.length, storageLength);
  assert.deepEqual(pixel(before, 100, 60), [255, 255, 255]); // not painted yet
  const painted = await stopIn('fill_square', 10, { ...run, nth: 2 });
  assert.deepEqual(pixel(painted, 100, 60), [128, 128, 128]);
  assert.deepEqual(pixel(painted, 100, 61), [255, 255, 255]); // the next, not yet
  const end = await runToStep(module, debugInfo, { ...run, step: Infinity });
  assert.equal(end.status, 'ended');
  assert.deepEqual(pixel(end, 100, 60), [128, 128, 128]);
  assert.deepEqual(pixel(end, 160, 120), [0, 128, 0]);
  assert.deepEqual(pixel(end, 0, 0), [255, 255, 255]);
});

test('the stepping module writes what the page\'s module writes', async () => {
  const page = new WebAssembly.Module(readFileSync(pageFile));
  const runs = [
    { name: 'fraction_demo', input: OVERFLOW },
    { name: 'fraction_demo', input: bytes('3 x\n') },
    { name: 'fraction_demo', input: bytes('') },
    { name: 'picture_demo', input: bytes('x') },
    { name: 'picture_demo', input: bytes('') },
  ];
  for (const run of runs) {
    const stepped = await runToStep(module, debugInfo, { ...run, step: Infinity });
    const plain = await runToStep(page, debugInfo, { ...run, step: Infinity });
    assert.ok(stepped.steps > 0);
    assert.equal(plain.steps, 0);
    assert.equal(stepped.status, plain.status, run.name);
    assert.equal(text(stepped.stdout), text(plain.stdout), run.name);
  }
});

test('a run that goes on without waiting ends at the step budget, with a message', async () => {
  const state = await runToStep(module, debugInfo, { name: 'picture_demo', input: bytes('x'),
    step: Infinity, budget: 1000 });
  assert.equal(state.status, 'budget');
  assert.equal(state.steps, 1000);
  assert.match(state.message, /1000 steps without waiting for input/);
  assert.equal(state.stack[0].name, 'Pixel::Pixel'); // still constructing the picture
});
