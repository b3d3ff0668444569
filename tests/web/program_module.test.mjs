// The programs' module from the page's data blocks, under Node.js: a block that holds the module
// as it is gives it within the task that asks (so the program can write before the page's script
// ends); a compressed block, or a browser that refuses to compile at once, gives it later; a
// block without a module gives a rejected promise, never an exception.
//
//     node tests/web/program_module.test.mjs
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import { test } from 'node:test';
import { compileBlock, instantiate } from '../../web/program_module.js';

// The smallest module: its magic number and version, nothing else.
const MODULE = Uint8Array.from([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);
const block = (type, bytes) => ({ type, textContent: Buffer.from(bytes).toString('base64') });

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
  const cases = [
    ['stored as it is', block('application/wasm;base64', MODULE), Module, 'now'],
    ['gzip-compressed', block('application/gzip;base64', gzipSync(MODULE)), Module, 'later'],
    ['refused at once', block('application/wasm;base64', MODULE), refusing, 'later'],
  ];
  for (const [name, data, compiler, expected] of cases) {
    WebAssembly.Module = compiler;
    try {
      const compiling = compileBlock(data);
      assert.equal(await when(compiling), expected, name);
      const module = await compiling;
      assert.ok(module instanceof Module, name);
      assert.equal(await when(instantiate(module, {})), 'now', name);
    } finally {
      WebAssembly.Module = Module;
    }
  }
});

test('a block without a module gives a rejected promise', async () => {
  const broken = [
    ['not a module', block('application/wasm;base64', [1, 2, 3])],
    ['not base64', { type: 'application/wasm;base64', textContent: '%%%' }],
    ['not gzip', block('application/gzip;base64', MODULE)],
  ];
  for (const [name, data] of broken) {
    await assert.rejects(() => compileBlock(data), undefined, name);
  }
});
