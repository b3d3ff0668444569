// Where in the source each byte of a module's code comes from, for the page: read when the page
// is made from the line records of the optimised module (llvm-dwarfdump --debug-line) and its
// inlining records (llvm-symbolizer --inlining), and reduced to what the page needs: at which
// code offsets the line of one of the programs' own files changes, and which of their lines
// each function holds. Everything else (the C and C++ libraries) is one "elsewhere" (-1).

import { posix } from 'node:path';

/** A reader of a module's bytes: unsigned LEB128 numbers, and the sections by their id. */
function reader(bytes) {
  const leb = (at) => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = bytes[at];
      at += 1;
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) return [value, at];
    }
  };
  const section = (id) => {
    for (let at = 8; at < bytes.length;) { // after the magic number and version
      const [size, start] = leb(at + 1);
      if (bytes[at] === id) return { start, size };
      at = start + size;
    }
    return null;
  };
  return { leb, section };
}

const CODE = 10;
const IMPORT = 2;

/** The code section of a module: where its contents start, and their size. */
function codeSection(bytes) {
  const code = reader(bytes).section(CODE);
  if (!code) throw new Error('the module has no code section');
  return code;
}

/** The byte offset of the code section's contents in a module: DWARF addresses count from
 * there, stack traces from the module's start. */
export function codeStart(bytes) {
  return codeSection(bytes).start;
}

/** The code section's contents. */
export function codeOf(bytes) {
  const { start, size } = codeSection(bytes);
  return bytes.subarray(start, start + size);
}

/** The functions a module defines: the index of the first (the imported functions count
 * first), and where each one's body lies, as DWARF addresses (from the code section's start). */
export function functionBodies(bytes) {
  const { leb, section } = reader(bytes);
  let imported = 0;
  const imports = section(IMPORT);
  if (imports) {
    let [count, at] = leb(imports.start);
    const skipName = (from) => {
      const [length, after] = leb(from);
      return after + length;
    };
    const skipLimits = (from) => {
      const flags = bytes[from];
      let [, after] = leb(from + 1);
      if (flags & 1) [, after] = leb(after);
      return after;
    };
    for (; count > 0; count -= 1) {
      at = skipName(skipName(at));
      const kind = bytes[at];
      at += 1;
      if (kind === 0) { // a function: its type
        imported += 1;
        [, at] = leb(at);
      } else if (kind === 1) { // a table: its element type and limits
        at = skipLimits(at + 1);
      } else if (kind === 2) { // a memory: its limits
        at = skipLimits(at);
      } else if (kind === 3) { // a global: its type and mutability
        at += 2;
      } else { // a tag: its attribute and type
        [, at] = leb(at + 1);
      }
    }
  }
  const { start } = codeSection(bytes);
  let [count, at] = leb(start);
  const bodies = [];
  for (; count > 0; count -= 1) {
    const [size, body] = leb(at);
    bodies.push([body - start, body + size - start]);
    at = body + size;
  }
  return { first: imported, bodies };
}

/** The line tables of `debugLine` (the text of llvm-dwarfdump --debug-line): for each, its
 * files by their index, as paths (relative ones are the project's), and its text. */
export function lineTables(debugLine) {
  return debugLine.split(/^debug_line\[/m).slice(1).map((text) => {
    const directories = new Map();
    for (const [, i, path] of text.matchAll(/^include_directories\[\s*(\d+)\] = "([^"]*)"/gm)) {
      directories.set(Number(i), path);
    }
    const paths = new Map();
    for (const [, i, name, dir] of text.matchAll(
      /^file_names\[\s*(\d+)\]:\s+name: "([^"]*)"\s+dir_index: (\d+)/gm,
    )) {
      const directory = Number(dir) === 0 ? '' : directories.get(Number(dir)) ?? '';
      paths.set(Number(i), posix.normalize(posix.join(directory, name)));
    }
    return { paths, text };
  });
}

/** Every row of the line tables: { address, path, line }, where path is null for a row that
 * names no line (the end of a sequence, or line 0). A row's fields are separated by blanks
 * alone: a row without flags ends in a blank, and the next row is a row of its own. */
export function lineRows(debugLine) {
  const rows = [];
  for (const { paths, text } of lineTables(debugLine)) {
    for (const [, address, line, file, flags] of text.matchAll(
      /^0x([0-9a-f]+)[ \t]+(\d+)[ \t]+\d+[ \t]+(\d+)[ \t]+\d+[ \t]+\d+[ \t]*(.*)$/gm,
    )) {
      const names = !flags.includes('end_sequence') && Number(line) !== 0;
      rows.push({
        address: parseInt(address, 16),
        path: names ? paths.get(Number(file)) ?? null : null,
        line: Number(line),
      });
    }
  }
  return rows.sort((a, b) => a.address - b.address);
}

/**
 * Where the rows that name other files (the C++ library's headers, inlined into the programs'
 * functions) stand in the programs' own files: from llvm-symbolizer's answers about those rows'
 * addresses (--inlining --output-style=JSON, one answer a line), the innermost frame in one of
 * `own` files. Map of address to { path, line }.
 */
export function ownCallers(answers, own) {
  const places = new Map();
  for (const text of answers.split('\n')) {
    if (!text.trim()) continue;
    const { Address, Symbol: frames = [] } = JSON.parse(text);
    const paths = frames.map(({ FileName }) => posix.normalize(FileName));
    const innermost = paths.findIndex((path) => own.has(path));
    if (innermost >= 0) {
      places.set(parseInt(Address, 16), { path: paths[innermost], line: frames[innermost].Line });
    }
  }
  return places;
}

/** The rows with those that name other files placed on the programs' own lines where the
 * inlining records put them (ownCallers), and any other row in own files or elsewhere. */
export function placedRows(rows, places) {
  return rows.map((row) => (row.path !== null && places.has(row.address)
    ? { address: row.address, ...places.get(row.address) }
    : row));
}

/**
 * The line records of the rows for the given files (paths relative to the source folder):
 * { files: [path], entries: [address, file index or -1, line] in address order, each where the
 * place changes }.
 */
export function lineRecords(rows, files) {
  const index = new Map(files.map((path, i) => [path, i]));
  const entries = [];
  for (const { address, path, line } of rows) {
    const file = index.get(path) ?? -1;
    const last = entries[entries.length - 1];
    const same = last && last[1] === file && (file === -1 || last[2] === line);
    const entry = [address, file, file === -1 ? 0 : line];
    if (last && last[0] === address) entries[entries.length - 1] = entry;
    else if (!same) entries.push(entry);
  }
  return { files: [...files], entries };
}

/**
 * The programs' own lines that each function of the module holds, for engines that name only
 * the function in their stack traces: { files: [path], functions: { index: [[file index,
 * line]] } }, for the functions that hold any.
 */
export function functionLines(rows, files, { first, bodies }) {
  const index = new Map(files.map((path, i) => [path, i]));
  const lines = new Map();
  let body = 0;
  for (const { address, path, line } of rows) { // in address order, as the bodies are
    if (!index.has(path)) continue;
    while (body < bodies.length && bodies[body][1] <= address) body += 1;
    if (body === bodies.length) break;
    if (address < bodies[body][0]) continue;
    const key = first + body;
    if (!lines.has(key)) lines.set(key, new Set());
    lines.get(key).add(`${index.get(path)}:${line}`);
  }
  const functions = {};
  for (const [key, set] of lines) {
    functions[key] = [...set].map((place) => place.split(':').map(Number))
      .sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  }
  return { files: [...files], functions };
}
