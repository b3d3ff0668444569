// Runs a program of the stepping module (web/maker/step_module.mjs) to a given step and reads
// its state there. A step is a line of the programs' own files that the program begins to run;
// the module reports each one to its host (step.line), and each entry to and return from their
// functions (step.enter, step.leave), with which the host keeps the programs' call stack.
//
// Reaching a step runs the program from its start, on a fresh instance, with the same input: a
// run with the same input is the same run (step_host.js). The stepper counts the steps and ends
// the run at the one wanted by an exception that passes through the program's frames, which
// leaves its memory as it was there, in every engine. A run that reaches a read with no input
// left, or a wait for time alone, ends there as waiting; a run that goes on past the step budget
// ends with a message. The state is then read from memory (step_values.js) into plain data.

import { instantiate } from './program_module.js';
import { storageAddress, storageBytes } from './program_storage.js';
import { StepHost, Stop } from './step_host.js';
import { frameVariables, sizeOf, unsetBytes } from './step_values.js';
import { ProgramExit } from './wasi.js';

/** The steps a run may take before it is ended, unless told otherwise. */
export const STEP_BUDGET = 5_000_000;

/** A step as until() is given it: its step, depth and call at once, and its place (name, file,
 * line) looked up only when asked, since a move may test every step of a long run. */
class StepPlace {
  constructor(debugInfo, { fn, row, call }, step, depth) {
    this.debugInfo = debugInfo;
    this.fn = fn;
    this.row = row;
    this.call = call;
    this.step = step;
    this.depth = depth;
  }

  get name() { return this.debugInfo.functions[this.fn].name; }

  get file() { return this.debugInfo.files[this.debugInfo.rows[this.row][1]]; }

  get line() { return this.debugInfo.rows[this.row][2]; }
}

/** What the stepper needs of the debugging records' scopes, made once for each: for each row,
 * the scopes of its function that hold it (the same array for the same scopes), and for each
 * function, scope by scope, its locals that have a place in the frame (not its parameters),
 * each with its declaration's line and its size. */
const scopeIndex = new WeakMap();
function scopesOf(debugInfo) {
  if (scopeIndex.has(debugInfo)) return scopeIndex.get(debugInfo);
  const interned = new Map();
  const rowScopes = debugInfo.rows.map(([address, , , fn]) => {
    const held = debugInfo.functions[fn].scopes.flatMap(({ ranges }, s) => (ranges
      .some(([low, high]) => address >= low && address < high) ? [s] : []));
    const key = `${fn}:${held.join(',')}`;
    if (!interned.has(key)) interned.set(key, held);
    return interned.get(key);
  });
  const locals = debugInfo.functions.map(({ scopes }) => scopes.map(({ variables }, s) => variables
    .flatMap((variable, v) => (variable.parameter || variable.offset === null ? []
      : [{ key: `${s}:${v}`, offset: variable.offset, line: variable.line,
        size: sizeOf(debugInfo.types, variable.type) }]))));
  const found = { rowScopes, locals };
  scopeIndex.set(debugInfo, found);
  return found;
}

const joined = (parts) => {
  const bytes = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
  parts.reduce((at, part) => (bytes.set(part, at), at + part.length), 0);
  return bytes;
};

/**
 * Runs program `name` of the stepping module to step `step` (1 is the first line of its main)
 * with `input` (what its reads take: records, Uint8Arrays, each a line or keys, an empty one the
 * end of input; or one Uint8Array, one record) and reads its state there, as plain data (no
 * functions, no instances: it can be cloned, kept and sent):
 * { status: 'step' | 'waiting' | 'ended' | 'budget', forInput: whether a wait is for input
 *   (or for time alone), exitStatus: the program's, once ended, steps: the steps taken, depth,
 *   calls: the numbers of the calls on the stack, innermost first, message,
 *   place: { file, line } | null, stack: [{ name, file, line, call, variables }] innermost
 *   first, call the number of the frame's call in the run (the same frame at every step),
 *   variables: [{ name, ...value }], each value as step_values.js reads it (type, address,
 *   size, and what it holds), stdout, stderr: the bytes written by then, buffered: the bytes
 *   in stdout's buffer, not written yet,
 *   storage: the address of the program's exported storage (program_storage.js), or null,
 *   storageBytes: its first storageLength bytes (picture_demo's picture), or null: a view of
 *     the stopped instance's memory, which nothing changes any more,
 *   transcript: what the run wrote and read, in order: { step, fd, bytes, pieces } for each
 *     write (pieces as the WASI host gives them, with the lines that put each piece into the
 *     stream and wrote it out), { step, read } when a read first takes from record `read`;
 *     step: the steps taken by then }.
 * debugInfo: the stepping module's debugging records (web/maker/step_records.mjs).
 * until({ name, file, line, step, depth, call }), if given, ends the run at the first step whose
 * place it accepts instead: depth is the number of the programs' frames, call the number of the
 * call whose frame takes the step, which tells a step over (the next step whose call is on the
 * stack the move began from: the same frame, or one it returns to) and out (the same, but not
 * the frame it began in) from a step into a call, or into the next call from the same line.
 * A run that ends, waits or exceeds the budget first gives its state where it stopped; a step
 * of Infinity runs as far as the program goes.
 */
export async function runToStep(module, debugInfo, { name, input = [], step,
  until = null, budget = STEP_BUDGET, storageLength = 0 }) {
  const { rows, functions, files } = debugInfo;
  const place = ({ fn, row }) => ({ name: functions[fn].name, file: files[rows[row][1]],
    line: rows[row][2] });
  const transcript = [];
  const { rowScopes, locals } = scopesOf(debugInfo);
  const frames = [];
  let steps = 0;
  let calls = 0; // the calls entered: each frame is known by its call's number
  const host = new StepHost(name, input instanceof Uint8Array ? [input] : input,
    (bytes, pieces) => transcript.push({ step: steps, fd: host.fd, bytes, pieces }),
    (read) => transcript.push({ step: steps, read }));
  // Where the program is: the line of its innermost frame of the programs' own files.
  host.locate = () => {
    const frame = frames.findLast(({ row }) => row !== null);
    if (!frame) return null;
    const { file, line } = place(frame);
    return { file, line };
  };
  const imports = host.imports((call, fn) => fn);
  let memory = null;
  imports.step = {
    line: (row, frameBase) => {
      const frame = frames[frames.length - 1];
      const held = rowScopes[row];
      if (frame.row !== null && rows[frame.row][2] !== rows[row][2]) {
        // A local whose declaration's line has run to its end is set, all of it.
        const ended = rows[frame.row][2];
        for (const s of frame.held) {
          for (const { key, line } of locals[frame.fn][s]) {
            if (line === ended) frame.fresh.delete(key);
          }
        }
      }
      if (held !== frame.held) {
        // A scope the frame comes into: its locals' lives begin, with the bytes there. Those of
        // a scope it leaves end.
        for (const s of frame.held) {
          if (held.includes(s)) continue;
          for (const { key } of locals[frame.fn][s]) frame.fresh.delete(key);
        }
        const bytes = new Uint8Array(memory.buffer);
        for (const s of held) {
          if (frame.held.includes(s)) continue;
          for (const { key, offset, size } of locals[frame.fn][s]) {
            const start = frameBase + offset;
            frame.fresh.set(key, { start, before: bytes.slice(start, start + size) });
          }
        }
        frame.held = held;
      }
      frame.row = row;
      frame.frameBase = frameBase;
      steps += 1;
      if (steps === step || (until && until(new StepPlace(debugInfo, frame, steps,
        frames.length)))) throw new Stop('step');
      if (steps >= budget) throw new Stop('budget');
    },
    enter: (fn) => {
      calls += 1;
      // fresh: the frame's locals not set yet by their declaration, with their bytes where
      // their scope began; held: the scopes that hold its row.
      frames.push({ fn, call: calls, row: null, frameBase: 0, held: [], fresh: new Map() });
    },
    leave: () => frames.pop(),
  };
  const instance = await instantiate(module, imports);
  ({ memory } = instance.exports);
  host.useExports(instance.exports);
  let status = 'ended';
  let forInput = false;
  let exitStatus = 0;
  try {
    instance.exports._start();
  } catch (error) {
    if (error instanceof Stop) ({ status, forInput } = error);
    else if (error instanceof ProgramExit) exitStatus = error.status;
    else throw error;
  }
  // Until its declaration has run, a local holds what its bytes held where its scope began.
  const live = frames.filter((frame) => frame.row !== null);
  const unset = unsetBytes(memory, live.flatMap(({ fresh }) => [...fresh.values()]));
  const stack = live.reverse().map(({ fn, call, row, frameBase }) => ({
    ...place({ fn, row }),
    call,
    variables: frameVariables(memory, debugInfo, { fn, frameBase, row }, unset),
  }));
  const writtenTo = (fd) => joined(transcript.filter((entry) => entry.fd === fd)
    .map(({ bytes }) => bytes));
  return {
    status, forInput, exitStatus: status === 'ended' ? exitStatus : null, steps,
    depth: frames.length, calls: frames.map(({ call }) => call).reverse(),
    message: status === 'budget'
      ? `The run went on for ${budget} steps without waiting for input, and was ended there.`
      : null,
    place: stack.length > 0 ? { file: stack[0].file, line: stack[0].line } : null,
    stack, stdout: writtenTo(1), stderr: writtenTo(2),
    buffered: joined(host.entered.map(({ bytes, at }) => bytes.subarray(at))),
    storage: storageAddress(instance.exports, name),
    // A view, not a copy: nothing runs this instance again, and a copy at each step would be
    // 2 MB more for the collector.
    storageBytes: storageLength > 0 ? storageBytes(instance.exports, name, storageLength) : null,
    transcript,
  };
}
