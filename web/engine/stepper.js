// Runs a program of the stepping module (web/maker/step_module.mjs) to a given step and reads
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
/** How many of a value's bytes a value that is not initialised shows. */
const FIRST_BYTES = 8;

const nothingUnset = { any: () => false, all: () => false };

/** The value of a type at an address of memory: { type, value } for numbers, booleans and
 * characters (a character as a string of one, its byte's code); { type, address, target } for
 * pointers and references (target: the value they point to, or null); { type, fields: [{ name,
 * ...value }] } for classes; { type, count, elements } for arrays, with their first elements.
 * unset tells which bytes the program has not set ({ any(address, size), all(address, size) }):
 * a number or pointer with any such byte, and a class or array with all its bytes such, is
 * marked { unset: true, size, bytes: its first bytes }, and such a pointer is not followed. */
export function readValue(memory, types, id, address, depth = 0, unset = nothingUnset) {
  const type = types[id];
  const name = typeName(types, id);
  const view = new DataView(memory.buffer);
  const size = sizeOf(types, id);
  if (address < 0 || address + size > memory.buffer.byteLength) {
    return { type: name, address, outside: true };
  }
  const marked = (value) => ({ ...value, unset: true, size,
    bytes: [...new Uint8Array(memory.buffer, address, Math.min(size, FIRST_BYTES))] });
  switch (type.kind) {
    case 'typedef':
    case 'const':
    case 'volatile':
      return { ...readValue(memory, types, type.target, address, depth, unset), type: name };
    case 'base': {
      const value = { type: name, value: baseValue(view, type, address) };
      return unset.any(address, size) ? marked(value) : value;
    }
    case 'pointer':
    case 'reference': {
      const to = view.getUint32(address, true);
      if (unset.any(address, size)) return marked({ type: name, address: to, target: null });
      const shown = to !== 0 && depth < POINTER_DEPTH && type.target !== null;
      return { type: name, address: to,
        target: shown ? readValue(memory, types, type.target, to, depth + 1, unset) : null };
    }
    case 'struct': {
      const value = { type: name, fields: type.fields.map((field) => ({ name: field.name,
        ...readValue(memory, types, field.type, address + field.offset, depth, unset) })) };
      return size > 0 && unset.all(address, size) ? marked(value) : value;
    }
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
        elements.push(readValue(memory, elementTypes, elementId, address + i * step, depth,
          unset));
      }
      const value = { type: name, count, elements };
      return size > 0 && unset.all(address, size) ? marked(value) : value;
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

/** The characters C++ writes with a backslash in a character or string literal. */
const ESCAPES = new Map([['\0', '\\0'], ['\x07', '\\a'], ['\b', '\\b'], ['\t', '\\t'],
  ['\n', '\\n'], ['\v', '\\v'], ['\f', '\\f'], ['\r', '\\r'], ['\\', '\\\\']]);

/** Text as the inside of a C++ literal quoted by `quote` (' or "): each control character and
 * byte outside ASCII by its escape ('\0', '\t', '\x1b', '\xc3'), the quote and the backslash
 * escaped, the rest as it is. */
export function escapeChars(text, quote = "'") {
  return [...text].map((char) => {
    if (char === quote) return `\\${char}`;
    const code = char.codePointAt(0);
    if (ESCAPES.has(char)) return ESCAPES.get(char);
    if (code < 0x20 || code === 0x7f || (code > 0x7f && code < 0x100)) {
      return `\\x${code.toString(16).padStart(2, '0')}`;
    }
    return char;
  }).join('');
}

const hexBytes = (bytes) => bytes.map((byte) => byte.toString(16).padStart(2, '0')).join(' ');

/** A value as one line of text: 6, 'c', '\t', true, {n = 1, d = 6}, 0x1234 -> {...},
 * [720] {...}; one the program has not set as its bytes: not initialised (4 bytes: 78 08 00
 * 00). */
export function describe(value) {
  if (value.unset) {
    const more = value.size > value.bytes.length ? ' …' : '';
    return `not initialised (${value.size} byte${value.size === 1 ? '' : 's'}: `
      + `${hexBytes(value.bytes)}${more})`;
  }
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
  if (typeof value.value === 'string') return `'${escapeChars(value.value)}'`;
  return value.value === undefined ? '?' : String(value.value);
}

/** A step as until() is given it: its step, depth and call at once, and its place (name, file,
 * line) looked up only when asked, since a move may test every step of a long run. */
class StepPlace {
  constructor(records, { fn, row, call }, step, depth) {
    this.records = records;
    this.fn = fn;
    this.row = row;
    this.call = call;
    this.step = step;
    this.depth = depth;
  }

  get name() { return this.records.functions[this.fn].name; }

  get file() { return this.records.files[this.records.rows[this.row][1]]; }

  get line() { return this.records.rows[this.row][2]; }
}

/** What the stepper needs of the records' scopes, made once for each records: for each row,
 * the scopes of its function that hold it (the same array for the same scopes), and for each
 * function, scope by scope, its locals that have a place in the frame (not its parameters),
 * each with its declaration's line and its size. */
const scopeIndex = new WeakMap();
function scopesOf(records) {
  if (scopeIndex.has(records)) return scopeIndex.get(records);
  const interned = new Map();
  const rowScopes = records.rows.map(([address, , , fn]) => {
    const held = records.functions[fn].scopes.flatMap(({ ranges }, s) => (ranges
      .some(([low, high]) => address >= low && address < high) ? [s] : []));
    const key = `${fn}:${held.join(',')}`;
    if (!interned.has(key)) interned.set(key, held);
    return interned.get(key);
  });
  const locals = records.functions.map(({ scopes }) => scopes.map(({ variables }, s) => variables
    .flatMap((variable, v) => (variable.parameter || variable.offset === null ? []
      : [{ key: `${s}:${v}`, offset: variable.offset, line: variable.line,
        size: sizeOf(records.types, variable.type) }]))));
  const found = { rowScopes, locals };
  scopeIndex.set(records, found);
  return found;
}

/** The bytes of the frames' locals the program has not set: each local's bytes from where its
 * scope begins until its declaration's line has run to its end, those that still hold what they
 * held where the scope began. A local whose declaration runs no code (char buffer[256];) is
 * set only where the program writes it. */
function unsetBytes(memory, frames) {
  const spans = [];
  for (const frame of frames) {
    spans.push(...frame.fresh.values());
  }
  const bytes = new Uint8Array(memory.buffer);
  const unsetAt = (at) => spans.some(({ start, before }) => at >= start
    && at < start + before.length && bytes[at] === before[at - start]);
  return {
    any: (address, size) => {
      for (let at = address; at < address + size; at += 1) if (unsetAt(at)) return true;
      return false;
    },
    all: (address, size) => {
      for (let at = address; at < address + size; at += 1) if (!unsetAt(at)) return false;
      return true;
    },
  };
}

/** The variables of one frame in scope at its row: the function's, then each block's. */
function frameVariables(memory, records, { fn, frameBase, row }, unset) {
  const [address] = records.rows[row];
  const inScope = (ranges) => ranges.some(([low, high]) => address >= low && address < high);
  const variables = [];
  for (const scope of records.functions[fn].scopes) {
    if (!inScope(scope.ranges)) continue;
    for (const variable of scope.variables) {
      if (variable.offset === null) continue;
      variables.push({ name: variable.name, ...readValue(memory, records.types, variable.type,
        frameBase + variable.offset, 0, unset) });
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
 *   calls: the numbers of the calls on the stack, innermost first, message,
 *   place: { file, line } | null, stack: [{ name, file, line, call, variables }] innermost
 *   first, call the number of the frame's call in the run (the same frame at every step),
 *   stdout, stderr: the bytes written by then, buffered: the bytes in stdout's buffer, not
 *   written yet, memory: the instance's memory,
 *   storage: the address of the program's exported NAME_storage, or null,
 *   transcript: what the run wrote and read, in order: { step, fd, bytes, pieces } for each
 *     write (pieces as the WASI host gives them, with the lines that put each piece into the
 *     stream and wrote it out), { step, read } when a read first takes from record `read`;
 *     step: the steps taken by then }.
 * until({ name, file, line, step, depth, call }), if given, ends the run at the first step whose
 * place it accepts instead: depth is the number of the programs' frames, call the number of the
 * call whose frame takes the step, which tells a step over (the next step whose call is on the
 * stack the move began from: the same frame, or one it returns to) and out (the same, but not
 * the frame it began in) from a step into a call, or into the next call from the same line.
 * A run that ends, waits or exceeds the budget first gives its state where it stopped; a step
 * of Infinity runs as far as the program goes.
 */
export async function runToStep(module, records, { name, input = [], step,
  until = null, budget = STEP_BUDGET }) {
  const place = ({ fn, row }) => ({ name: records.functions[fn].name,
    file: records.files[records.rows[row][1]], line: records.rows[row][2] });
  const transcript = [];
  const { rowScopes, locals } = scopesOf(records);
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
  let memory = null;
  imports.step = {
    line: (row, frameBase) => {
      const frame = frames[frames.length - 1];
      const held = rowScopes[row];
      if (frame.row !== null && records.rows[frame.row][2] !== records.rows[row][2]) {
        // A local whose declaration's line has run to its end is set, all of it.
        const ended = records.rows[frame.row][2];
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
      if (steps === step || (until && until(new StepPlace(records, frame, steps,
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
  const live = frames.filter((frame) => frame.row !== null);
  const unset = unsetBytes(memory, live);
  const stack = live.reverse().map(({ fn, call, row, frameBase }) => ({
    ...place({ fn, row }),
    call,
    variables: frameVariables(memory, records, { fn, frameBase, row }, unset),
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
    depth: frames.length, calls: frames.map(({ call }) => call).reverse(),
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
