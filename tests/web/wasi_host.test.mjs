// The page's WASI host, called as a program calls it, on a memory of its own: the calls that a
// program may make with arguments the page's programs never pass.
//
//     node tests/web/wasi_host.test.mjs
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { test } from 'node:test';
import { WasiHost } from '../../web/wasi.js';
import { ERRNO } from '../../web/wasi_abi.js';

function hostCalls(random = webcrypto) {
  const host = new WasiHost('test', null, () => {}, random);
  const memory = new WebAssembly.Memory({ initial: 8 }); // 512 KiB
  host.attach({ memory });
  return { calls: host.imports((name, fn) => fn).wasi_snapshot_preview1, memory };
}

test('random_get fills buffers of any size, beyond what the browser fills at once', () => {
  const { calls, memory } = hostCalls();
  for (const length of [0, 1, 65536, 65537, 200000]) {
    const at = 64;
    new Uint8Array(memory.buffer).fill(0);
    assert.equal(calls.random_get(at, length), ERRNO.SUCCESS, `${length} bytes`);
    const bytes = new Uint8Array(memory.buffer);
    // The last 32 bytes asked for hold something (all 32 random bytes zero: 1 in 2^256), those
    // after them nothing.
    if (length >= 32) {
      const tail = bytes.subarray(at + length - 32, at + length);
      assert.ok(tail.some((byte) => byte !== 0), `${length} bytes: the end left empty`);
    }
    assert.ok(bytes.subarray(at + length, at + length + 64).every((byte) => byte === 0),
      `${length} bytes: written past the buffer`);
  }
});

test('random_get takes its bytes from the random source the host was given', () => {
  const asked = [];
  const source = {
    getRandomValues(bytes) {
      asked.push(bytes.length);
      return bytes.fill(7);
    },
  };
  const { calls, memory } = hostCalls(source);
  assert.equal(calls.random_get(16, 70000), ERRNO.SUCCESS);
  assert.deepEqual(asked, [65536, 70000 - 65536]);
  const bytes = new Uint8Array(memory.buffer);
  assert.ok(bytes.subarray(16, 16 + 70000).every((byte) => byte === 7));
  assert.equal(bytes[16 + 70000], 0);
});

test('poll_oneoff with nothing to wait for fails at once instead of waiting for ever', () => {
  const { calls } = hostCalls();
  assert.equal(calls.poll_oneoff(0, 1024, 0, 2048), ERRNO.INVAL);
});
