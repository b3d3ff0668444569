// Where in the source each byte of a module's code comes from, for the page: read when the page
// is made from the line records of the optimised module (llvm-dwarfdump --debug-line) and its
// inlining records (llvm-symbolizer --inlining), and reduced to what the page needs: at which
// code offsets the line of one of the programs' own files changes, and which of their lines
// each function holds. Everything else (the C and C++ libraries) is one "elsewhere" (-1).

import { posix } from 'node:path';
import { lineTableRows } from './line_tables.mjs';
import { Reader, SECTION, importedFunctions, sectionOf } from './wasm_reader.mjs';

/** The code section of a module: { start, end } of its contents. */
function codeSection(bytes) {
  const code = sectionOf(bytes, SECTION.CODE);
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
  const { start, end } = codeSection(bytes);
  return bytes.subarray(start, end);
}

/** The functions a module defines: the index of the first (the imported functions count
 * first), and where each one's body lies, as DWARF addresses (from the code section's start). */
export function functionBodies(bytes) {
  const { start } = codeSection(bytes);
  const r = new Reader(bytes, start);
  const bodies = [];
  for (let count = r.u32(); count > 0; count -= 1) {
    const size = r.u32();
    bodies.push([r.at - start, r.at + size - start]);
    r.at += size;
  }
  return { first: importedFunctions(bytes, sectionOf(bytes, SECTION.IMPORT)), bodies };
}

/** Every row of the line tables in address order: { address, path, line }, where path is null
 * for a row that names no line (the end of a sequence, or line 0). */
export function lineRows(debugLine) {
  return lineTableRows(debugLine).map(({ address, path, line, endSequence }) => ({
    address, path: endSequence || line === 0 ? null : path, line,
  }));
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
