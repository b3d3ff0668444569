// Where in the source each byte of a module's code comes from, for the page: read when the page
// is made from the line records of the optimised module (llvm-dwarfdump --debug-line), and
// reduced to what the page needs: at which code offsets the line of one of the programs' own
// files changes. Everything else (the C and C++ libraries) is one "elsewhere" (-1).

import { posix } from 'node:path';

/** The code section of a module: where its contents start, and their size. */
function codeSection(bytes) {
  const leb = (at) => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = bytes[at];
      at += 1;
      value |= (byte & 0x7f) << shift;
      if (byte < 0x80) return [value, at];
    }
  };
  for (let at = 8; at < bytes.length;) { // after the magic number and version
    const [size, start] = leb(at + 1);
    if (bytes[at] === 10) return { start, size };
    at = start + size;
  }
  throw new Error('the module has no code section');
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

/**
 * The line records of `debugLine` for the given files (paths relative to the source folder):
 * { files: [path], entries: [address, file index or -1, line] in address order, each where the
 * place changes }.
 */
export function lineRecords(debugLine, wanted) {
  const files = [...wanted];
  const index = new Map(files.map((path, i) => [path, i]));
  const rows = [];
  for (const { paths, text } of lineTables(debugLine)) {
    for (const [, address, line, file, flags] of text.matchAll(
      /^0x([0-9a-f]+)\s+(\d+)\s+\d+\s+(\d+)\s+\d+\s+\d+\s*(.*)$/gm,
    )) {
      const known = index.get(paths.get(Number(file))) ?? -1;
      const ends = flags.includes('end_sequence');
      rows.push([parseInt(address, 16), ends || Number(line) === 0 ? -1 : known, Number(line)]);
    }
  }
  rows.sort((a, b) => a[0] - b[0]);
  const entries = [];
  for (const [address, file, line] of rows) {
    const last = entries[entries.length - 1];
    const same = last && last[1] === file && (file === -1 || last[2] === line);
    if (last && last[0] === address) entries[entries.length - 1] = [address, file, line];
    else if (!same) entries.push([address, file, file === -1 ? 0 : line]);
  }
  return { files, entries };
}
