// The stepping build's objects are compiled without link-time optimisation: each is a
// WebAssembly object, not LLVM bitcode, whose code the link would compile again (and could
// inline and reorder) after the debugging records were made.
//
//     node tests/web/maker/step_objects.test.mjs "OBJECT;OBJECT;..."
import assert from 'node:assert/strict';
import { openSync, readSync, closeSync } from 'node:fs';
import { test } from 'node:test';

const objects = process.argv[2].split(';').filter(Boolean);
const WASM = Buffer.from('\0asm', 'latin1');
const BITCODE = Buffer.from('BC\xc0\xde', 'latin1');

/** The first four bytes of a file. */
function magic(path) {
  const fd = openSync(path, 'r');
  const bytes = Buffer.alloc(4);
  readSync(fd, bytes, 0, 4, 0);
  closeSync(fd);
  return bytes;
}

test('every object of the stepping build is WebAssembly, none LLVM bitcode', () => {
  assert.ok(objects.length > 0, 'the build names its objects');
  for (const object of objects) {
    const found = magic(object);
    assert.ok(!found.equals(BITCODE),
      `${object} is LLVM bitcode: it was built for link-time optimisation`);
    assert.ok(found.equals(WASM), `${object} begins with ${found.toString('hex')}`);
  }
});
