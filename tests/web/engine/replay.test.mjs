// A run that goes on after a wait by running the program again from its start, on a module made
// here: it reads a clock into its memory, waits for an answer written into its memory, then
// writes. Its clock's address comes from an import that is not journalled, so that a test can
// make the second run differ from the first.
//
//     (func (export "_start")
//       (drop (call $clock_time_get (i32.const 0) (i64.const 0) (call $where)))
//       (drop (call $random_get (i32.const 8) (i32.const 4)))
//       (drop (call $fd_write (i32.const 1) (i32.const 0) (i32.const 12) (i32.const 16))))
//
//     node tests/web/engine/replay.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { runReplaying } from '../../../web/engine/replay.js';

const uleb = (value) => {
  const bytes = [];
  do {
    const low = value & 0x7f;
    value >>>= 7;
    bytes.push(value ? low | 0x80 : low);
  } while (value);
  return bytes;
};
const vector = (items) => [...uleb(items.length), ...items.flat()];
const text = (string) => vector([...Buffer.from(string)]);
const section = (id, items) => {
  const content = vector(items);
  return [id, ...uleb(content.length), ...content];
};
const [I32, I64, FUNC] = [0x7f, 0x7e, 0x60];
const [CONST32, CONST64, CALL, DROP, END] = [0x41, 0x42, 0x10, 0x1a, 0x0b];
const call = (index, ...args) => [...args.flat(), CALL, index, DROP];
const i32 = (value) => [CONST32, value]; // small values: one byte of LEB128
const body = [0, // no locals
  ...call(0, i32(0), [CONST64, 0], [CALL, 3]),
  ...call(1, i32(8), i32(4)),
  ...call(2, i32(1), i32(0), i32(12), i32(16)),
  END];
const MODULE = new WebAssembly.Module(new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
  ...section(1, [ // types
    [FUNC, ...vector([I32, I64, I32]), ...vector([I32])],
    [FUNC, ...vector([I32, I32]), ...vector([I32])],
    [FUNC, ...vector([I32, I32, I32, I32]), ...vector([I32])],
    [FUNC, ...vector([]), ...vector([I32])],
    [FUNC, ...vector([]), ...vector([])],
  ]),
  ...section(2, [ // imports: functions of those types
    [...text('wasi_snapshot_preview1'), ...text('clock_time_get'), 0, 0],
    [...text('wasi_snapshot_preview1'), ...text('random_get'), 0, 1],
    [...text('wasi_snapshot_preview1'), ...text('fd_write'), 0, 2],
    [...text('env'), ...text('where'), 0, 3],
  ]),
  ...section(3, [[4]]), // _start's type
  ...section(5, [[0, 1]]), // one page of memory
  ...section(7, [[...text('memory'), 2, 0], [...text('_start'), 0, 4]]),
  ...section(10, [[...uleb(body.length), ...body]]),
]));

/** Runs the module with a host whose clock counts its calls and whose random_get waits for
 * the given promise before it writes its bytes; where() gives the clock's address in each
 * run. Resolves with what the host saw. */
async function runWith(where, { answer = Promise.resolve() } = {}) {
  const seen = { runs: 0, clockCalls: 0, randomCalls: 0, writes: [] };
  let memory = null;
  const imports = (outside) => ({
    wasi_snapshot_preview1: {
      clock_time_get: outside('clock_time_get', (id, precision, pointer) => {
        seen.clockCalls += 1;
        new DataView(memory.buffer).setBigUint64(pointer, BigInt(seen.clockCalls), true);
        return 0;
      }),
      random_get: outside('random_get', (pointer, length) => {
        seen.randomCalls += 1;
        return answer.then(() => {
          new Uint8Array(memory.buffer, pointer, length).set([1, 2, 3, 4]);
          return 0;
        });
      }),
      fd_write: outside('fd_write', () => {
        seen.writes.push([...new Uint8Array(memory.buffer, 0, 12)]);
        return 0;
      }),
    },
    env: { where: () => where(seen.runs) },
  });
  seen.ended = await runReplaying(MODULE, imports, (exports) => {
    seen.runs += 1;
    memory = exports.memory;
  }).then(() => 'ended', (error) => error);
  return seen;
}

test('each call is made once: a later run gets the earlier answers in its memory', async () => {
  const seen = await runWith(() => 0);
  assert.equal(seen.ended, 'ended');
  assert.equal(seen.runs, 2);
  assert.equal(seen.clockCalls, 1);
  assert.equal(seen.randomCalls, 1);
  // The clock's answer (1) and the wait's (1 2 3 4), both from the journal in the second run.
  assert.deepEqual(seen.writes, [[1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4]]);
});

test('a run that calls differently from the run before it fails', async () => {
  const seen = await runWith((runs) => (runs === 1 ? 0 : 24));
  assert.match(String(seen.ended), /did not repeat its run/);
  assert.equal(seen.writes.length, 0);
});

test('a wait that is rejected ends the run with its reason', async () => {
  const stopped = new Error('stopped');
  const seen = await runWith(() => 0, { answer: Promise.reject(stopped) });
  assert.equal(seen.ended, stopped);
  assert.equal(seen.runs, 1);
  assert.equal(seen.writes.length, 0);
});
