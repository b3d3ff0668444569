// The stepping records read from the stepping module's own debugging records under Node.js: its
// functions with their places and frames, their variables' scopes, and the types.
//
//     node tests/web/maker/step_records.test.mjs STEP_RECORDS
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { typeName } from '../../../web/engine/step_values.js';

const records = JSON.parse(readFileSync(process.argv[2], 'utf8'));
/** The function of the name (in the file, if given). */
const fn = (name, file) => records.functions.find((f) => f.name === name
  && (file === undefined || records.files[f.file] === file));

test('the programs\' own functions, each at its declaration, with its variables by scope', () => {
  const cases = [
    // name, its declaration, and its scopes' variables as "type name @ frame offset"
    // Each program's main, compiled under a name of its own, has the name its source gives it.
    ['main', 'picture_demo/main.cpp:16', [['Image & image']]],
    ['main', 'fraction_demo/Main.cpp:52', [[
      'const Frac existing', 'Frac entered', 'int32_t numerator', 'int32_t denominator']]],
    ['Frac::add', 'fraction_demo/Main.cpp:27', [['const Frac * this', 'int32_t p', 'int32_t q']]],
    ['wrapping_mul', 'fraction_demo/Main.cpp:10', [['int32_t a', 'int32_t b']]],
    ['Pixel::set_pixel', 'picture_demo/pixel.cpp:19', [[
      'Pixel * this', 'int32_t red_value', 'int32_t green_value', 'int32_t blue_value']]],
    ['clamp_channel', 'picture_demo/pixel.cpp:5', [['int32_t value']]],
    ['fill_square', 'picture_demo/picture.cpp:6', [[
      'Image & image', 'int32_t left', 'int32_t top', 'int32_t side', 'int32_t red',
      'int32_t green', 'int32_t blue'], ['int32_t x'], ['int32_t y']]],
    ['paint_squares', 'picture_demo/picture.cpp:17', [['Image & image', 'const int32_t side']]],
  ];
  for (const [name, place, scopes] of cases) {
    const found = fn(name, place.split(':')[0]);
    assert.ok(found, name);
    assert.equal(`${records.files[found.file]}:${found.line}`, place, name);
    assert.deepEqual(found.scopes.map(({ variables }) => variables.map(
      (v) => `${typeName(records.types, v.type)} ${v.name}`)), scopes, name);
    assert.ok(found.scopes.flatMap(({ variables }) => variables)
      .every(({ offset }) => Number.isInteger(offset)), `${name}: each in the frame`);
    assert.ok(Number.isInteger(found.frameBase), `${name}: its frame base in a local`);
  }
  // The C and C++ libraries have no function here, nor do the programs' headers' inline
  // functions that the compiler did not emit.
  assert.ok(records.functions.every(({ name }) => !name.includes('std::') && !name.includes('<')));
});

test('a block\'s variables live in its range, inside its function\'s', () => {
  const [whole, columns, rows] = fn('fill_square').scopes;
  const inside = (inner, outer) => inner.every(([low, high]) => outer.some(
    ([from, to]) => low >= from && high <= to));
  assert.ok(inside(columns.ranges, whole.ranges));
  assert.ok(inside(rows.ranges, columns.ranges));
  assert.ok(rows.ranges[0][0] > columns.ranges[0][0]);
});

test('the types: classes by their fields, arrays by their counts, down to base types', () => {
  const named = (name) => Object.entries(records.types).find(
    ([, type]) => type.name === name && type.kind !== 'typedef');
  const [, pixel] = named('Pixel');
  assert.deepEqual(pixel.fields.map(({ name, offset, type }) => [name, offset,
    typeName(records.types, type)]), [['red', 0, 'int32_t'], ['green', 4, 'int32_t'],
    ['blue', 8, 'int32_t']]);
  assert.equal(pixel.size, 12);
  const [, frac] = named('Frac');
  assert.deepEqual(frac.fields.map(({ name, offset }) => [name, offset]), [['n', 0], ['d', 4]]);
  const image = Object.values(records.types)
    .find((t) => t.kind === 'typedef' && t.name === 'Image');
  const array = records.types[image.target];
  assert.deepEqual([array.kind, array.counts, typeName(records.types, array.target)],
    ['array', [720, 240], 'Pixel']);
  const int = records.types[records.types[pixel.fields[0].type].target];
  assert.deepEqual(int, { kind: 'base', name: 'int', size: 4, encoding: 'signed' });
});

test('the rows: statement rows of those functions, each a change of line, in address order', () => {
  const { rows, functions } = records;
  rows.forEach(([address, , , f], i) => {
    const [low, high] = functions[f].ranges[0];
    assert.ok(address >= low && address < high);
    if (i > 0) assert.ok(address > rows[i - 1][0]);
  });
  const lines = (name) => rows.filter(([, , , f]) => functions[f].name === name)
    .map(([, , line]) => line);
  assert.deepEqual(lines('clamp_channel'), [5, 6, 7, 9, 10, 12, 13]);
  assert.deepEqual(lines('wrapping_mul'), [10, 11]); // the prologue's row, then the body's
});
