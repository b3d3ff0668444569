// Runs a program of the stepping module (web/build/step_module.mjs) to a given step and reads
// its state there. A step is a line of the programs' own files that the program begins to run;
// the module reports each one to its host (step.line), and each entry to and return from their
// functions (step.enter, step.leave), with which the host keeps the programs' call stack.
//
// Reaching a step runs the program from its start, on a fresh instance, with the same input: a
// run with the same input is the same run. The host counts the steps and ends the run at the one
// wanted by an exception that passes through the program's frames, which leaves its memory as
// it was there, in every engine. A run that reaches a read with no input left, or a wait for
// time alone, ends there as waiting; a run that goes on past the step budget ends with a message.
// Time passes at once: a wait for input with a time limit, when no input is left, times out.

import { instantiate } from './program_module.js';
import { ProgramExit, WasiHost } from './wasi.js';
import { EVENTTYPE, ERRNO } from './wasi_abi.js';

/** What the host throws to end a run where it stops. */
class Stop {
  constructor(status, forInput = false) {
    this.status = status;
    this.forInput = forInput; // a wait: whether it is for input (or for time alone)
  }
}

/** The steps a run may take before it is ended, unless told otherwise. */
export const STEP_BUDGET = 5_000_000;

/** A WASI host whose input is given up front, as the records a terminal's reads take (lines, or
 * keys; an empty one is the end of input), and whose waits never wait. A read never joins two
 * records, as a terminal's never joins two lines. */
class StepHost extends WasiHost {
  constructor(name, records, output, began) {
    let next = 0; // the record the next read takes from
    let at = 0; // how much of it is taken
    const input = {
      read: (max) => {
        if (next >= records.length) return null;
        if (at === 0) began(next);
        const taken = records[next].subarray(at, at + max);
        at += taken.length;
        if (at >= records[next].length) [next, at] = [next + 1, 0];
        return taken;
      },
      available: () => {
        if (next >= records.length) return null;
        const bytes = records[next].length - at;
        return { bytes, end: bytes === 0 };
      },
      onInput: () => () => {},
    };
    super(name, input, output, { getRandomValues: (bytes) => bytes.fill(0) });
    this.time = 0n; // ns: the run's clock, which stands still, so that each run is the same
  }

  wait() {
    throw new Stop('waiting', true);
  }

  fd_write(fd, ...rest) {
    this.fd = fd; // which of the two the output is, for the run's own record of each
    this.place = this.locate(); // where it was written out
    return super.fd_write(fd, ...rest);
  }

  pollUntilReady(wanted, events, eventsPointer) {
    // No clock is ever due by itself: the run's time stands still.
    const { ready } = this.readyAt(wanted, -Infinity);
    const clocks = wanted.filter(({ type }) => type === EVENTTYPE.CLOCK);
    if (ready.length === 0) {
      // Input is watched, and none is left: the time limit passes at once. A wait for time
      // alone would take its time in full, with no step in between: the run stops there.
      if (clocks.length === 0 || clocks.length === wanted.length) {
        throw new Stop('waiting', clocks.length === 0);
      }
      ready.push(...clocks.map((wants) => ({ ...wants, error: ERRNO.SUCCESS })));
    }
    return this.answerPoll(ready, events, eventsPointer);
  }
}

/** The size in bytes of a type of the records. */
function sizeOf(types, id) {
  const type = types[id];
  if (type.kind === 'base' || type.kind === 'struct') return type.size;
  if (type.kind === 'pointer' || type.kind === 'reference') return 4;
  if (type.kind === 'array') return type.counts.reduce((n, c) => n * c, sizeOf(types, type.target));
  if (type.target !== undefined && type.target !== null) return sizeOf(types, type.target);
  return 0;
}

/** The name of a type as C++ writes it. */
export function typeName(types, id) {
  if (id === null) return 'void';
  const type = types[id];
  switch (type.kind) {
    case 'pointer': return `${typeName(types, type.target)} *`;
    case 'reference': return `${typeName(types, type.target)} &`;
    case 'const': return `const ${typeName(types, type.target)}`;
    case 'volatile': return `volatile ${typeName(types, type.target)}`;
    case 'array': return `${typeName(types, type.target)}[${type.counts.join('][')}]`;
    default: return type.name ?? '?';
  }
}

/** How many elements of an array, and how deep through pointers, a value shows. */
const FIRST_ELEMENTS = 4;
const POINTER_DEPTH = 2;

/** The value of a type at an address of memory: { type, value } for numbers, booleans and
 * characters; { type, address, target } for pointers and references (target: the value they
 * point to, or null); { type, fields: [{ name, ...value }] } for classes; { type, count,
 * elements } for arrays, with their first elements. */
export function readValue(memory, types, id, address, depth = 0) {
  const type = types[id];
  const name = typeName(types, id);
  const view = new DataView(memory.buffer);
  const size = sizeOf(types, id);
  if (address < 0 || address + size > memory.buffer.byteLength) {
    return { type: name, address, outside: true };
  }
  switch (type.kind) {
    case 'typedef':
    case 'const':
    case 'volatile':
      return { ...readValue(memory, types, type.target, address, depth), type: name };
    case 'base': return { type: name, value: baseValue(view, type, address) };
    case 'pointer':
    case 'reference': {
      const to = view.getUint32(address, true);
      const shown = to !== 0 && depth < POINTER_DEPTH && type.target !== null;
      return { type: name, address: to,
        target: shown ? readValue(memory, types, type.target, to, depth + 1) : null };
    }
    case 'struct':
      return { type: name, fields: type.fields.map((field) => ({ name: field.name,
        ...readValue(memory, types, field.type, address + field.offset, depth) })) };
    case 'array': {
      const [count, ...rest] = type.counts;
      const element = rest.length > 0
        ? { kind: 'array', target: type.target, counts: rest } : null;
      const elementTypes = element ? { ...types, inner: element } : types;
      const elementId = element ? 'inner' : type.target;
      const step = sizeOf(elementTypes, elementId);
      const elements = [];
      // Of an array of arrays, the first of them: its first elements tell enough.
      const shown = Math.min(count, element ? 1 : FIRST_ELEMENTS);
      for (let i = 0; i < shown; i += 1) {
        elements.push(readValue(memory, elementTypes, elementId, address + i * step, depth));
      }
      return { type: name, count, elements };
    }
    default: return { type: name };
  }
}

function baseValue(view, { size, encoding }, address) {
  if (encoding === 'float') {
    return size === 4 ? view.getFloat32(address, true) : view.getFloat64(address, true);
  }
  const signedness = encoding === 'signed' || (encoding === 'char' && size === 1);
  const read = {
    1: signedness ? 'getInt8' : 'getUint8',
    2: signedness ? 'getInt16' : 'getUint16',
    4: signedness ? 'getInt32' : 'getUint32',
    8: signedness ? 'getBigInt64' : 'getBigUint64',
  }[size];
  const value = view[read](address, true);
  if (encoding === 'bool') return value !== 0;
  if (encoding === 'char') return String.fromCharCode(value & 0xff);
  return value;
}

/** A value as one line of text: 6, 'c', true, {n = 1, d = 6}, 0x1234 -> {...}, [720] {...}. */
export function describe(value) {
  if (value.notYetSet) return 'not yet set';
  if (value.outside) return `(outside memory at 0x${value.address.toString(16)})`;
  if (value.fields) {
    return `{${value.fields.map((field) => `${field.name} = ${describe(field)}`).join(', ')}}`;
  }
  if (value.elements) {
    const more = value.count > value.elements.length ? ', ...' : '';
    return `[${value.count}] {${value.elements.map(describe).join(', ')}${more}}`;
  }
  if (value.address !== undefined) {
    const to = `0x${value.address.toString(16)}`;
    return value.target ? `${to} -> ${describe(value.target)}` : to;
  }
  if (typeof value.value === 'string') return `'${value.value}'`;
  return value.value === undefined ? '?' : String(value.value);
}

/** The variables of one frame in scope at its row: the function's, then each block's. A local
 * is not yet set until the frame has run its declaration's line to its end (done). */
function frameVariables(memory, records, { fn, frameBase, row, done }) {
  const [address] = records.rows[row];
  const inScope = (ranges) => ranges.some(([low, high]) => address >= low && address < high);
  const variables = [];
  for (const scope of records.functions[fn].scopes) {
    if (!inScope(scope.ranges)) continue;
    for (const variable of scope.variables) {
      if (variable.offset === null) continue;
      const base = { name: variable.name };
      // Until its declaration has run, a local's bytes are whatever was there.
      if (!variable.parameter && variable.line !== null && !done.has(variable.line)) {
        variables.push({ ...base, type: typeName(records.types, variable.type), notYetSet: true });
      } else {
        variables.push({ ...base,
          ...readValue(memory, records.types, variable.type, frameBase + variable.offset) });
      }
    }
  }
  return variables;
}

/**
 * Runs program `name` of the stepping module to step `step` (1 is the first line of its main)
 * with `input` (what its reads take: records, Uint8Arrays, each a line or keys, an empty one the
 * end of input; or one Uint8Array, one record) and reads its state there:
 * { status: 'step' | 'waiting' | 'ended' | 'budget', forInput: whether a wait is for input
 *   (or for time alone), exitStatus: the program's, once ended, steps: the steps taken, depth,
 *   message,
 *   place: { file, line } | null, stack: [{ name, file, line, call, variables }] innermost
 *   first, call the number of the frame's call in the run (the same frame at every step),
 *   stdout, stderr: the bytes written by then, buffered: the bytes in stdout's buffer, not
 *   written yet, memory: the instance's memory,
 *   storage: the address of the program's exported NAME_storage, or null,
 *   transcript: what the run wrote and read, in order: { step, fd, bytes, pieces } for each
 *     write (pieces as the WASI host gives them, with the lines that put each piece into the
 *     stream and wrote it out), { step, read } when a read first takes from record `read`;
 *     step: the steps taken by then }.
 * until({ name, file, line, step, depth }), if given, ends the run at the first step whose place
 * it accepts instead: depth is the number of the programs' frames, which tells a step over
 * (the next step at most as deep) and out (the next shallower) from a step into a call.
 * A run that ends, waits or exceeds the budget first gives its state where it stopped; a step
 * of Infinity runs as far as the program goes.
 */
export async function runToStep(module, records, { name, input = [], step,
  until = null, budget = STEP_BUDGET }) {
  const place = ({ fn, row }) => ({ name: records.functions[fn].name,
    file: records.files[records.rows[row][1]], line: records.rows[row][2] });
  const transcript = [];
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
  imports.wasi_snapshot_preview1.clock_time_get = (id, precision, pointer) => {
    host.view().setBigUint64(pointer, host.time, true);
    return ERRNO.SUCCESS;
  };
  imports.step = {
    line: (row, frameBase) => {
      const frame = frames[frames.length - 1];
      // The lines the frame has run to their end: a local is set once its declaration's is.
      if (frame.row !== null && records.rows[frame.row][2] !== records.rows[row][2]) {
        frame.done.add(records.rows[frame.row][2]);
      }
      frame.row = row;
      frame.frameBase = frameBase;
      steps += 1;
      if (steps === step || (until && until({ ...place(frame), step: steps,
        depth: frames.length }))) throw new Stop('step');
      if (steps >= budget) throw new Stop('budget');
    },
    enter: (fn) => {
      calls += 1;
      frames.push({ fn, call: calls, row: null, frameBase: 0, done: new Set() });
    },
    leave: () => frames.pop(),
  };
  const instance = await instantiate(module, imports);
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
  const { memory } = instance.exports;
  const stack = frames.filter((frame) => frame.row !== null).reverse().map(({ fn, call, row,
    frameBase, done }) => ({
    ...place({ fn, row }),
    call,
    variables: frameVariables(memory, records, { fn, frameBase, row, done }),
  }));
  const writtenTo = (fd) => transcript.filter((entry) => entry.fd === fd)
    .map(({ bytes }) => bytes);
  const joined = (parts) => {
    const bytes = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
    parts.reduce((at, part) => (bytes.set(part, at), at + part.length), 0);
    return bytes;
  };
  return {
    status, forInput, exitStatus: status === 'ended' ? exitStatus : null, steps,
    depth: frames.length,
    message: status === 'budget'
      ? `The run went on for ${budget} steps without waiting for input, and was ended there.`
      : null,
    place: stack.length > 0 ? { file: stack[0].file, line: stack[0].line } : null,
    stack, stdout: joined(writtenTo(1)), stderr: joined(writtenTo(2)),
    buffered: joined(host.entered.map(({ bytes, at }) => bytes.subarray(at))), memory,
    storage: instance.exports[`${name}_storage`]?.value ?? null,
    transcript,
  };
}
