// The page's LZ4 decoder under Node.js, with frames that Debian's lz4 makes: it gives back what
// lz4 compressed, whatever the options the frame was made with, and a damaged frame gives an
// error, never output outside the room it was given nor a frame that it reads wrongly.
//
//     node tests/web/engine/lz4_frame.test.mjs LZ4_FRAME.wasm LZ4
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { decompress } from '../../../web/engine/lz4_frame.js';
import { lz4Frame } from './lz4_tool.mjs';

const [decoderFile, lz4] = process.argv.slice(2);
const decoder = new WebAssembly.Module(readFileSync(decoderFile));
const frameOf = (content, options) => lz4Frame(lz4, content, options);

const unpack = (frame) => Buffer.from(decompress(decoder, frame.length, (into) => {
  into.set(frame);
  return frame.length;
}));

/** Bytes that do not compress: a linear congruential sequence's high bytes. */
function noise(length, seed = 1) {
  const bytes = Buffer.alloc(length);
  let state = seed;
  for (let i = 0; i < length; i += 1) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}
const text = Buffer.from('while (std::cin >> numerator >> denominator) { sum += x; }\n'.repeat(2000));

test('gives back what lz4 compressed', () => {
  const cases = [
    ['one byte', Buffer.from('x'), []],
    ['text, fastest', text, ['--fast']],
    ['text, most compressed', text, ['-12']],
    // A copy of the byte just written, over and over: the longest overlapping copies.
    ['one byte repeated', Buffer.alloc(300000, 7), ['-12']],
    // Incompressible blocks are stored as they are; literal runs of every length.
    ['noise', noise(200000), []],
    ['noise and text in turns', Buffer.concat([noise(17), text.subarray(0, 300), noise(4000),
      text.subarray(0, 5000), noise(270)]), ['-9']],
    // Blocks of 64 KiB that refer to earlier blocks, each with its checksum.
    ['dependent blocks', Buffer.concat([noise(70000, 3), noise(70000, 3), text]),
      ['-B4', '-BD', '-BX']],
    ['without the frame checksum', text, ['--no-frame-crc']],
  ];
  for (const [name, content, options] of cases) {
    assert.deepEqual(unpack(frameOf(content, options)), content, name);
  }
});

test('refuses frames it cannot read', () => {
  const frame = frameOf(text);
  const withFlags = (flags) => Buffer.concat([frame.subarray(0, 4), Buffer.from([flags]),
    frame.subarray(5)]);
  const cases = [
    ['not LZ4', Buffer.from('gzip? no, plain text'), /not an LZ4 frame/],
    ['no content size', execFileSync(lz4, ['--quiet', '--stdout', '-'], { input: text }),
      /not an LZ4 frame/],
    ['another version', withFlags(frame[4] ^ 0x80), /not an LZ4 frame/],
    ['a dictionary', withFlags(frame[4] | 1), /not an LZ4 frame/],
    ['cut short', frame.subarray(0, frame.length - 10), /damaged/],
    ['more after it', Buffer.concat([frame, Buffer.from([0])]), /damaged/],
  ];
  for (const [name, bad, message] of cases) assert.throws(() => unpack(bad), message, name);
});

// The decoder's own exports, with guard bytes after the input and after the output: whatever
// the frame, it answers with a result, and writes nothing outside the output.
const GUARD = 64;
function decodeGuarded(frame, size) {
  const { memory, lz4_frame_decode: decode, __heap_base: heapBase } = new WebAssembly.Instance(
    decoder,
  ).exports;
  const at = heapBase.value;
  const out = at + frame.length + GUARD;
  const end = out + size + GUARD;
  if (end > memory.buffer.byteLength) {
    memory.grow(Math.ceil((end - memory.buffer.byteLength) / 65536));
  }
  const bytes = new Uint8Array(memory.buffer);
  bytes.fill(0xa5, at, end);
  bytes.set(frame, at);
  const result = decode(at, frame.length, out, size);
  const untouched = (from, length) => bytes.subarray(from, from + length).every((b) => b === 0xa5);
  assert.ok(untouched(at + frame.length, GUARD) && untouched(out + size, GUARD),
    'wrote outside the output');
  return { result, content: Buffer.from(bytes.subarray(out, out + size)) };
}

test('a damaged frame gives an error and writes nothing outside the output', () => {
  const content = Buffer.concat([text.subarray(0, 3000), noise(500), Buffer.alloc(2000, 1)]);
  const frame = frameOf(content, ['-12', '-BX']);
  const sizeAt = 6; // the content size, after the magic number, flags and block size
  const withSize = (size) => {
    const changed = Buffer.from(frame);
    changed.writeUInt32LE(size, sizeAt);
    return changed;
  };
  assert.deepEqual(decodeGuarded(frame, content.length),
    { result: 0, content }, 'the frame as lz4 made it');
  // A content size that the blocks do not fill, or overfill.
  assert.equal(decodeGuarded(withSize(content.length + 1), content.length + 1).result, -6);
  assert.equal(decodeGuarded(withSize(content.length - 1), content.length - 1).result, -5);
  // Room other than the content size.
  assert.equal(decodeGuarded(frame, content.length - 1).result, -5);
  // Frames of one block made by hand: each sequence is a token (how many literals, and the
  // copy's length less 4), the literals, and the copy's distance; the last has no copy.
  const handMade = (size, block) => {
    const header = Buffer.alloc(15);
    header.writeUInt32LE(0x184d2204, 0);
    header.set([0x68, 0x40], 4); // version 1, independent blocks, content size; 64 KiB blocks
    header.writeUInt32LE(size, 6);
    const length = Buffer.alloc(4);
    length.writeUInt32LE(block.length);
    return Buffer.concat([header, length, Buffer.from(block), Buffer.alloc(4)]);
  };
  const blocks = [
    ['"a", 4 copies of it, "b"', 6, [0x10, 0x61, 1, 0, 0x10, 0x62], 0],
    ['a copy from before the start', 4, [0x00, 1, 0, 0x10, 0x62], -4],
    ['a copy from distance 0', 6, [0x10, 0x61, 0, 0, 0x10, 0x62], -4],
    ['a copy past the content size', 4, [0x1f, 0x61, 1, 0, 100, 0x10, 0x62], -5],
    ['literals past the content size', 1, [0x20, 0x61, 0x62], -5],
    ['a copy with no distance', 6, [0x10, 0x61, 1], -3],
  ];
  for (const [name, size, block, expected] of blocks) {
    assert.equal(decodeGuarded(handMade(size, block), size).result, expected, name);
  }
  // Every shorter frame, and frames with bits flipped: an error, or (where a flipped bit falls
  // in a skipped checksum or a literal) the content's size filled.
  for (let length = 0; length < frame.length; length += 1) {
    assert.ok(decodeGuarded(frame.subarray(0, length), content.length).result < 0, `${length}`);
  }
  const flips = noise(4000, 9);
  for (let i = 0; i < flips.length; i += 2) {
    const damaged = Buffer.from(frame);
    const at = 15 + ((flips[i] << 8 | flips[i + 1]) % (frame.length - 15));
    damaged[at] ^= 1 << (i % 8);
    const { result } = decodeGuarded(damaged, content.length);
    assert.ok(Number.isInteger(result) && result <= 0, `byte ${at}`);
  }
});
