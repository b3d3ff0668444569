// The page's WASI host, called as a program calls it, on a memory of its own: the calls that a
// program may make with arguments the page's programs never pass, and each write split by the
// lines that put its bytes into standard output.
//
//     node tests/web/engine/wasi_host.test.mjs
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { test } from 'node:test';
import { WasiHost } from '../../../web/engine/wasi.js';
import { ERRNO } from '../../../web/engine/wasi_abi.js';

function hostCalls(random = webcrypto) {
  const host = new WasiHost('test', null, () => {}, random);
  const memory = new WebAssembly.Memory({ initial: 8 }); // 512 KiB
  host.useExports({ memory });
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

test('each write is split by the line that put its bytes into standard output', () => {
  // Steps: ['put', text, line] as the program's fwrite tells the host; ['write', fd, [buffers],
  // line] as its fd_write; each write gives [[text, line put at, line written at]], and whether
  // it ends a line.
  const cases = [
    ['a sentence held in the buffer until a later line ends the line', [
      ['put', 'Sum: ', 67], ['put', '15', 28], ['put', '/', 28], ['put', '18', 29],
      ['put', '.\n', 29],
      ['write', 1, ['Sum: 15/18', '.\n'], 29, [['Sum: ', 67, 29], ['15/', 28, 29],
        ['18.\n', 29, 29]], true],
    ]],
    ['what entered is written out in parts, the rest by a flush', [
      ['put', 'a\nb', 10],
      ['write', 1, ['a\n'], 10, [['a\n', 10, 10]], true],
      ['put', 'c', 11],
      ['write', 1, ['b', 'c'], 12, [['b', 10, 12], ['c', 11, 12]], false],
    ]],
    ['bytes that did not enter by fwrite are the writing line\'s; what entered is forgotten', [
      ['put', 'x', 5],
      ['write', 1, ['y'], 6, [['y', 6, 6]], false],
      ['put', 'z', 7],
      ['write', 1, ['z'], 8, [['z', 7, 8]], false],
    ]],
    ['standard error is not buffered: stdout\'s bytes wait for stdout', [
      ['put', 'x', 5],
      ['write', 2, ['e\n'], 9, [['e\n', 9, 9]], true],
      ['write', 1, ['x'], 9, [['x', 5, 9]], false],
    ]],
  ];
  for (const [name, steps] of cases) {
    const written = [];
    const host = new WasiHost('test', null, (bytes, pieces) => written.push({ bytes, pieces }));
    const memory = new WebAssembly.Memory({ initial: 1 });
    host.useExports({ memory });
    const calls = host.imports((call, fn) => fn);
    let line = 0;
    host.locate = () => ({ file: 'Main.cpp', line });
    const view = new DataView(memory.buffer);
    const store = (text, at) => {
      const bytes = new TextEncoder().encode(text);
      new Uint8Array(memory.buffer).set(bytes, at);
      return bytes.length;
    };
    for (const [step, ...args] of steps) {
      if (step === 'put') {
        [, line] = args;
        calls.page.stdout_put(4096, store(args[0], 4096));
        continue;
      }
      const [fd, buffers, at, pieces, lineEnded] = args;
      line = at;
      let free = 8192;
      buffers.forEach((text, i) => {
        view.setUint32(1024 + i * 8, free, true);
        view.setUint32(1024 + i * 8 + 4, store(text, free), true);
        free += 256;
      });
      written.length = 0;
      assert.equal(calls.wasi_snapshot_preview1.fd_write(fd, 1024, buffers.length, 2048),
        ERRNO.SUCCESS, name);
      assert.equal(written.length, 1, `${name}: one write, one output`);
      const [{ bytes, pieces: got }] = written;
      assert.equal(new TextDecoder().decode(bytes), buffers.join(''), name);
      assert.deepEqual(got.map((piece) => [new TextDecoder().decode(piece.bytes), piece.put.line,
        piece.out.line]), pieces, `${name}: ${buffers.join('|')}`);
      assert.ok(got.every((piece) => piece.lineEnded === lineEnded), `${name}: line ended`);
    }
  }
});
