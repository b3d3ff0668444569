// The reader of llvm-dwarfdump --debug-line's text that the page's line records and the
// stepping module's records share, under Node.js: each table's files and its rows with their
// flags, from tables that number their files each on their own.
//
//     node tests/web/maker/line_tables.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { lineTableRows, lineTables } from '../../../web/maker/line_tables.mjs';

/** A line table as llvm-dwarfdump writes it: directories and files by index, then rows of
 * [address, line, file, flags]; a row without flags ends in a blank. */
function table(offset, directories, files, rows) {
  const hex = (value, digits) => `0x${value.toString(16).padStart(digits, '0')}`;
  return [
    `debug_line[${hex(offset, 8)}]`,
    ...Object.entries(directories)
      .map(([i, path]) => `include_directories[${i.padStart(3)}] = "${path}"`),
    ...Object.entries(files).flatMap(([i, [name, dir]]) => [`file_names[${i.padStart(3)}]:`,
      `           name: "${name}"`, `      dir_index: ${dir}`]),
    '',
    'Address            Line   Column File   ISA Discriminator Flags',
    '------------------ ------ ------ ------ --- ------------- -------------',
    ...rows.map(([address, line, file, flags]) => `${hex(address, 16)} ${String(line).padStart(6)}`
      + `      0 ${String(file).padStart(6)}   0             0 ${flags}`),
    '',
  ].join('\n');
}

// The second table's file 1 is another file than the first's; its row of file 3 names a file it
// lacks.
const TEXT = [
  table(0, { 0: '/src', 1: 'picture_demo' },
    { 0: ['picture_demo/main.cpp', 0], 1: ['../picture_demo/pixel.h', 1] }, [
      [0x40, 12, 1, ' is_stmt prologue_end'], [0x48, 13, 0, ''],
      [0x50, 13, 0, ' is_stmt end_sequence'],
    ]),
  table(0x100, { 1: 'fraction_demo' }, { 1: ['Main.cpp', 1] },
    [[0x10, 52, 1, ' is_stmt'], [0x18, 0, 3, ''], [0x20, 53, 1, ' end_sequence']]),
].join('');

test('each table\'s files by their own index, relative to their folder', () => {
  assert.deepEqual(lineTables(TEXT).map(({ paths }) => [...paths]), [
    [[0, 'picture_demo/main.cpp'], [1, 'picture_demo/pixel.h']],
    [[1, 'fraction_demo/Main.cpp']],
  ]);
});

test('the rows of every table in address order, with their file, line and flags', () => {
  const rows = lineTableRows(TEXT).map(({ address, path, line, statement, endSequence }) => [
    address, path, line, statement, endSequence]);
  assert.deepEqual(rows, [
    [0x10, 'fraction_demo/Main.cpp', 52, true, false],
    [0x18, null, 0, false, false],
    [0x20, 'fraction_demo/Main.cpp', 53, false, true],
    [0x40, 'picture_demo/pixel.h', 12, true, false],
    [0x48, 'picture_demo/main.cpp', 13, false, false],
    [0x50, 'picture_demo/main.cpp', 13, true, true],
  ]);
});
