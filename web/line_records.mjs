// Where in the source each byte of a module's code comes from, for the page: read when the page
// is made from the line records of the optimised module (llvm-dwarfdump --debug-line), and
// reduced to what the page needs: at which code offsets the line of one of the programs' own
// files changes. Everything else (the C and C++ libraries) is one "elsewhere" (-1).

/** The byte offset of the code section's contents in a module: DWARF addresses count from
 * there, stack traces from the module's start. */
export function codeStart(bytes) {
  let at = 8; // the magic number and version
  while (at < bytes.length) {
    const id = bytes[at];
    at += 1;
    let size = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = bytes[at];
      at += 1;
      size |= (byte & 0x7f) << shift;
      if (byte < 0x80) break;
    }
    if (id === 10) return at;
    at += size;
  }
  throw new Error('the module has no code section');
}

/** The code section's contents. */
export function codeOf(bytes) {
  const start = codeStart(bytes);
  let at = start - 1;
  while (bytes[at - 1] >= 0x80) at -= 1; // back over the size's bytes to the section id
  let size = 0;
  for (let i = at, shift = 0; i < start; i += 1, shift += 7) size |= (bytes[i] & 0x7f) << shift;
  return bytes.subarray(start, start + size);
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
  for (const table of debugLine.split(/^debug_line\[/m).slice(1)) {
    const directories = new Map();
    for (const [, i, path] of table.matchAll(/^include_directories\[\s*(\d+)\] = "([^"]*)"/gm)) {
      directories.set(Number(i), path);
    }
    const names = new Map();
    for (const [, i, name, dir] of table.matchAll(
      /^file_names\[\s*(\d+)\]:\s+name: "([^"]*)"\s+dir_index: (\d+)/gm,
    )) {
      const directory = Number(dir) === 0 ? '' : directories.get(Number(dir)) ?? '';
      const path = `${directory ? `${directory}/` : ''}${name}`.replace(/(^|\/)\.\//g, '$1');
      names.set(Number(i), index.has(path) ? index.get(path) : -1);
    }
    for (const [, address, line, file, flags] of table.matchAll(
      /^0x([0-9a-f]+)\s+(\d+)\s+\d+\s+(\d+)\s+\d+\s+\d+\s*(.*)$/gm,
    )) {
      const known = names.get(Number(file)) ?? -1;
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
