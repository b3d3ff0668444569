// The programs' module from the page's data blocks, under Node.js: blocks that hold the module
// as it is, or as an LZ4 frame with the page's decoder, give it within the task that asks (so
// the program can write before the page's script ends); a browser that refuses to compile at
// once gives it later; blocks without a module give a rejected promise, never an exception.
//
//     node tests/web/engine/program_module.test.mjs LZ4_FRAME.wasm LZ4
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { compileBlocks, instantiate } from '../../../web/engine/program_module.js';
import { lz4Frame as frameOf } from './lz4_tool.mjs';

const [decoderFile, lz4] = process.argv.slice(2);

// The smallest module: its magic number and version, nothing else.
const MODULE = Uint8Array.from([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);
// The same with a custom section of 5000 bytes ("pad", and 4996 zeros): a module of 5011 bytes.
const LARGER = Uint8Array.from([...MODULE, 0, 0x88, 0x27, 3, 0x70, 0x61, 0x64,
  ...new Uint8Array(4996)]);
/** The blocks of bytes as the page's build writes them, at most size characters of base64 each
 * (whole groups of four). */
function blocks(type, bytes, size = 1024) {
  const text = Buffer.from(bytes).toString('base64');
  const pieces = [];
  for (let at = 0; at < text.length; at += size) {
    pieces.push({ type, textContent: text.slice(at, at + size) });
  }
  return pieces;
}

/** The LZ4 frame of bytes as the page's build makes it. */
const lz4Frame = (bytes) => frameOf(lz4, bytes, ['-12', '--no-frame-crc']);
const DECODER = blocks('application/wasm;base64', readFileSync(decoderFile));

/** Whether the promise settles within the task that made it: 'now', or 'later'. Only
 * microtasks run between the awaits below, never a task, so a promise that waits for one (a
 * compilation in the background, a stream) is still pending whatever the machine's speed. */
async function when(promise) {
  let settled = false;
  const note = () => { settled = true; };
  promise.then(note, note);
  for (let turn = 0; turn < 8; turn += 1) await null;
  return settled ? 'now' : 'later';
}

test('a module and its instance, at once or in the background', async () => {
  const { Module } = WebAssembly;
  const refusing = class { constructor() { throw new RangeError('too large for this thread'); } };
  const lz4 = blocks('application/x-lz4;base64', lz4Frame(MODULE), 8);
  const cases = [
    ['stored as it is', blocks('application/wasm;base64', MODULE), Module, 'now'],
    ['in pieces', blocks('application/wasm;base64', MODULE, 4), Module, 'now'],
    ['an LZ4 frame', lz4, Module, 'now'],
    ['refused at once', blocks('application/wasm;base64', MODULE), refusing, 'later'],
    // Chromium once refused modules over 4 KB on the page's thread: the decoder is smaller, the
    // module it gives is compiled in the background.
    ['an LZ4 frame, refused at once', blocks('application/x-lz4;base64', lz4Frame(LARGER), 8),
      class extends Module {
        constructor(bytes) {
          if (bytes.length > 4096) throw new RangeError('too large for this thread');
          super(bytes);
        }
      }, 'later'],
  ];
  for (const [name, data, compiler, expected] of cases) {
    WebAssembly.Module = compiler;
    try {
      const compiling = compileBlocks(data, DECODER);
      assert.equal(await when(compiling), expected, name);
      const module = await compiling;
      assert.ok(module instanceof Module, name);
      assert.equal(await when(instantiate(module, {})), 'now', name);
    } finally {
      WebAssembly.Module = Module;
    }
  }
});

// Where the browser has its own base64 decoder, each block is written straight into one array.
// Node.js has none: a stand-in takes its place, which decodes as the standard's setFromBase64
// does (refusing anything but base64), and fails loudly where the real one would stop short of
// the end for want of room.
test('blocks decoded one by one into one array by the browser\'s own decoder', async () => {
  function setFromBase64(text) {
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 === 1) {
      throw new SyntaxError('not base64');
    }
    const bytes = Buffer.from(text, 'base64');
    if (bytes.length > this.length) throw new RangeError('no room for the block');
    this.set(bytes);
    return { read: text.length, written: bytes.length };
  }
  Object.defineProperty(Uint8Array.prototype, 'setFromBase64',
    { value: setFromBase64, configurable: true, writable: true });
  try {
    for (const size of [4, 8, 1024]) {
      const module = await compileBlocks(blocks('application/wasm;base64', MODULE, size));
      assert.ok(module instanceof WebAssembly.Module, `blocks of ${size} characters`);
    }
    const broken = [{ type: 'application/wasm;base64', textContent: '%%%' }];
    await assert.rejects(() => compileBlocks(broken));
  } finally {
    delete Uint8Array.prototype.setFromBase64;
  }
});

test('blocks without a module give a rejected promise', async () => {
  const broken = [
    ['not a module', blocks('application/wasm;base64', [1, 2, 3])],
    ['not base64', [{ type: 'application/wasm;base64', textContent: '%%%' }]],
    ['not LZ4', blocks('application/x-lz4;base64', MODULE)],
    ['an LZ4 frame cut short', blocks('application/x-lz4;base64', lz4Frame(MODULE).subarray(0, 20))],
    ['an LZ4 frame without its decoder', blocks('application/x-lz4;base64', lz4Frame(MODULE)), []],
    ['no blocks', []],
  ];
  for (const [name, data, decoder = DECODER] of broken) {
    await assert.rejects(() => compileBlocks(data, decoder), undefined, name);
  }
});
