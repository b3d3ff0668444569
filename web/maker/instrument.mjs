// Rewrites the stepping module so that the programs' own functions report where they are: at
// each statement row a call step.line(row, frame base), at each function's entry
// step.enter(function), and before each of its returns and its end step.leave(function). The
// three are imported functions, added after the module's own imports; every function index
// after them moves up by three (calls, exports, the table's elements, the start function).
// Custom sections (names, debugging records) are dropped: their offsets no longer hold.
//
// The code is read instruction by instruction with a table of the immediates of each opcode
// that such a module holds; an unknown opcode stops the rewrite rather than guess its length.

import { Reader, SECTION, importedFunctions, sections } from './wasm_reader.mjs';

const ADDED = 3; // step.line, step.enter, step.leave

function unsigned(value) {
  const out = [];
  do {
    let byte = value & 0x7f;
    value = Math.floor(value / 128);
    if (value !== 0) byte |= 0x80;
    out.push(byte);
  } while (value !== 0);
  return out;
}

function signed(value) {
  const out = [];
  for (;;) {
    const byte = value & 0x7f;
    value >>= 7;
    if ((value === 0 && !(byte & 0x40)) || (value === -1 && byte & 0x40)) {
      out.push(byte);
      return out;
    }
    out.push(byte | 0x80);
  }
}

const VALTYPES = new Set([0x7f, 0x7e, 0x7d, 0x7c, 0x7b, 0x70, 0x6f]);

/** Reads an instruction's immediates after its opcode; returns the function index that a call
 * or ref.func names (to renumber), its place, or null. Branches that leave the function
 * (to depth's label) are refused: a leave() before the end would not run for them. */
function immediates(opcode, r, depth) {
  if (opcode <= 0x01 || opcode === 0x05 || opcode === 0x0b || opcode === 0x0f
    || opcode === 0x1a || opcode === 0x1b || opcode === 0xd1
    || (opcode >= 0x45 && opcode <= 0xc4)) return null;
  if (opcode >= 0x02 && opcode <= 0x04) {
    const type = r.bytes[r.at];
    if (type === 0x40 || VALTYPES.has(type)) r.at += 1;
    else r.skipLeb();
    return null;
  }
  if (opcode === 0x0c || opcode === 0x0d) {
    if (r.u32() === depth) throw new Error('a branch leaves the function by its own label');
    return null;
  }
  if (opcode === 0x0e) {
    for (let count = r.u32() + 1; count > 0; count -= 1) {
      if (r.u32() === depth) throw new Error('a branch leaves the function by its own label');
    }
    return null;
  }
  if (opcode === 0x10 || opcode === 0xd2) {
    const start = r.at;
    return { start, index: r.u32(), end: r.at };
  }
  if (opcode === 0x11 || (opcode >= 0x28 && opcode <= 0x3e)) {
    r.skipLeb();
    r.skipLeb();
    return null;
  }
  if (opcode === 0x1c) {
    r.at += r.u32();
    return null;
  }
  if ((opcode >= 0x20 && opcode <= 0x26) || opcode === 0x3f || opcode === 0x40
    || opcode === 0x41 || opcode === 0x42) {
    r.skipLeb();
    return null;
  }
  if (opcode === 0x43 || opcode === 0x44) {
    r.at += opcode === 0x43 ? 4 : 8;
    return null;
  }
  if (opcode === 0xd0) {
    r.at += 1;
    return null;
  }
  if (opcode === 0xfc) {
    const sub = r.u32();
    const lebs = [0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 1, 1][sub];
    if (lebs === undefined) throw new Error(`unknown opcode 0xfc ${sub}`);
    for (let i = 0; i < lebs; i += 1) r.skipLeb();
    return null;
  }
  throw new Error(`unknown opcode 0x${opcode.toString(16)} at code offset ${r.at - 1}`);
}

const text = (string) => [...unsigned(string.length), ...new TextEncoder().encode(string)];

/**
 * The instrumented module of `bytes` and its records (step_records.mjs): returns the new
 * module's bytes and the rows that report, by index (those after each function's frame base
 * is set).
 */
export function instrument(bytes, records) {
  const all = sections(bytes);
  const of = (id) => all.find((section) => section.id === id);
  const imported = importedFunctions(bytes, of(SECTION.IMPORT));
  const moved = (index) => (index >= imported ? index + ADDED : index);
  const [LINE, ENTER, LEAVE] = [imported, imported + 1, imported + 2];
  const reported = new Set();

  const typeSection = of(SECTION.TYPE);
  const typeReader = new Reader(bytes, typeSection.start);
  const types = typeReader.u32();
  const rebuilt = new Map();
  rebuilt.set(SECTION.TYPE, [...unsigned(types + 2),
    ...bytes.subarray(typeReader.at, typeSection.end),
    0x60, 2, 0x7f, 0x7f, 0, // (i32, i32) -> ()
    0x60, 1, 0x7f, 0]); // (i32) -> ()
  const importSection = of(SECTION.IMPORT);
  // (A program of the programs' build always imports its system's functions.)
  if (!importSection) throw new Error('the module imports nothing: its steps cannot be added');
  const importReader = new Reader(bytes, importSection.start);
  const importCount = importReader.u32();
  const step = text('step');
  rebuilt.set(SECTION.IMPORT, [...unsigned(importCount + ADDED),
    ...bytes.subarray(importReader.at, importSection.end),
    ...step, ...text('line'), 0, ...unsigned(types),
    ...step, ...text('enter'), 0, ...unsigned(types + 1),
    ...step, ...text('leave'), 0, ...unsigned(types + 1)]);

  const exportSection = of(SECTION.EXPORT);
  if (exportSection) {
    const r = new Reader(bytes, exportSection.start);
    const out = [];
    const count = r.u32();
    out.push(...unsigned(count));
    for (let i = 0; i < count; i += 1) {
      const from = r.at;
      r.name();
      const kind = r.byte();
      out.push(...bytes.subarray(from, r.at));
      const index = r.u32();
      out.push(...unsigned(kind === 0 ? moved(index) : index));
    }
    rebuilt.set(SECTION.EXPORT, out);
  }
  const startSection = of(SECTION.START);
  if (startSection) {
    rebuilt.set(SECTION.START, unsigned(moved(new Reader(bytes, startSection.start).u32())));
  }
  const elementSection = of(SECTION.ELEMENT);
  if (elementSection) {
    const r = new Reader(bytes, elementSection.start);
    const count = r.u32();
    const out = [...unsigned(count)];
    for (let i = 0; i < count; i += 1) {
      const flags = r.u32();
      if (flags !== 0) throw new Error(`an element segment of kind ${flags}`);
      const from = r.at;
      while (bytes[r.at] !== 0x0b) r.at += 1; // the offset: i32.const n
      r.at += 1;
      out.push(0, ...bytes.subarray(from, r.at));
      const functions = r.u32();
      out.push(...unsigned(functions));
      for (let f = 0; f < functions; f += 1) out.push(...unsigned(moved(r.u32())));
    }
    rebuilt.set(SECTION.ELEMENT, out);
  }

  const code = of(SECTION.CODE);
  const byStart = new Map(records.functions.map((fn, i) => [fn.ranges[0][0], i]));
  const rowsAt = new Map(records.rows.map((row, i) => [row[0], i]));
  const r = new Reader(bytes, code.start);
  const bodies = r.u32();
  const chunks = [unsigned(bodies)];
  let found = 0; // the records' functions found at the start of a body
  let size = chunks[0].length;
  for (let b = 0; b < bodies; b += 1) {
    const length = r.u32();
    const start = r.at;
    const end = start + length;
    const fnId = byStart.get(start - code.start);
    const frameBase = fnId === undefined ? null : records.functions[fnId].frameBase;
    if (fnId !== undefined) found += 1;
    const out = [];
    let copied = start;
    const flush = (to) => {
      out.push(bytes.subarray(copied, to));
      copied = to;
    };
    // The first row of a function is at its start, before its locals: the prologue.
    let boundaries = rowsAt.has(start - code.start) ? 1 : 0;
    for (let locals = r.u32(); locals > 0; locals -= 1) {
      r.skipLeb();
      r.at += 1;
    }
    if (fnId !== undefined) {
      flush(r.at);
      out.push([0x41, ...signed(fnId), 0x10, ...unsigned(ENTER)]);
    }
    let based = frameBase === null; // whether the frame base is set by now
    let depth = 0;
    while (r.at < end) {
      const at = r.at;
      const row = fnId === undefined ? undefined : rowsAt.get(at - code.start);
      if (row !== undefined) boundaries += 1; // rows found at the start of an instruction
      if (row !== undefined && !based) {
        // Only the prologue's row may come before the frame base is set: a line of the body
        // there would be run without a step.
        throw new Error(`${records.functions[fnId].name}: a row before its frame base is set`);
      }
      if (row !== undefined) {
        flush(at);
        // A function with no frame keeps no variables: its frame base is reported as 0.
        out.push([0x41, ...signed(row), ...(frameBase === null ? [0x41, 0]
          : [0x20, ...unsigned(frameBase)]), 0x10, ...unsigned(LINE)]);
        reported.add(row);
      }
      const opcode = r.byte();
      if (fnId !== undefined && (opcode === 0x0f || (opcode === 0x0b && depth === 0))) {
        flush(at);
        out.push([0x41, ...signed(fnId), 0x10, ...unsigned(LEAVE)]);
      }
      const call = immediates(opcode, r, depth);
      if (call && moved(call.index) !== call.index) {
        flush(call.start);
        out.push(unsigned(moved(call.index)));
        copied = call.end;
      }
      if (opcode >= 0x02 && opcode <= 0x04) depth += 1;
      else if (opcode === 0x0b) depth -= 1;
      else if (!based && (opcode === 0x21 || opcode === 0x22)
        && new Reader(bytes, at + 1).u32() === frameBase) based = true;
    }
    if (r.at !== end || depth !== -1) throw new Error(`function body ${b} does not end as read`);
    if (fnId !== undefined) {
      const rows = records.rows.filter((row) => row[3] === fnId).length;
      if (rows !== boundaries) {
        throw new Error(`${records.functions[fnId].name}: a row is not at an instruction's start`);
      }
    }
    flush(end);
    const body = out.reduce((sum, part) => sum + part.length, 0);
    const head = unsigned(body);
    chunks.push(head, ...out);
    size += head.length + body;
  }
  const rebuiltCode = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    rebuiltCode.set(chunk, at);
    at += chunk.length;
  }
  rebuilt.set(SECTION.CODE, rebuiltCode);
  if (found !== records.functions.length) {
    throw new Error('a function of the records does not start where a body of the module does');
  }

  const parts = [bytes.subarray(0, 8)];
  for (const { id, start, end } of all) {
    if (id === SECTION.CUSTOM) continue;
    const contents = rebuilt.get(id) ?? bytes.subarray(start, end);
    parts.push([id, ...unsigned(contents.length)], contents);
  }
  const total = parts.reduce((sum, part) => sum + part.length, 0);
  const module = new Uint8Array(total);
  at = 0;
  for (const part of parts) {
    module.set(part, at);
    at += part.length;
  }
  return { module, reported: [...reported].sort((a, b) => a - b) };
}
