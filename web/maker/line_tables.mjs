// Reads the text of llvm-dwarfdump --debug-line: each line table's files, and its rows. Both
// the page's line records and the stepping module's records are made from these rows.

import { posix } from 'node:path';

/** The line tables of `debugLine`: for each, its files by their index, as paths (relative ones
 * are the project's), and its text. */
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

/** Every row of every line table, in address order: { address, path (null where its table
 * names no such file), line, statement (is_stmt), endSequence }. A row's fields are separated
 * by blanks alone: a row without flags ends in a blank, and the next row is a row of its own. */
export function lineTableRows(debugLine) {
  const rows = [];
  for (const { paths, text } of lineTables(debugLine)) {
    for (const [, address, line, file, flags] of text.matchAll(
      /^0x([0-9a-f]+)[ \t]+(\d+)[ \t]+\d+[ \t]+(\d+)[ \t]+\d+[ \t]+\d+[ \t]*(.*)$/gm,
    )) {
      rows.push({
        address: parseInt(address, 16),
        path: paths.get(Number(file)) ?? null,
        line: Number(line),
        statement: /\bis_stmt\b/.test(flags),
        endSequence: /\bend_sequence\b/.test(flags),
      });
    }
  }
  return rows.sort((a, b) => a.address - b.address);
}
