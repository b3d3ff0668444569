// The stepping records follow the source as it is rebuilt, under Node.js: a tiny program is
// compiled three times (as written, with a comment line put above its setter, and with a field
// renamed), each time read and rewritten as the page's build does it (step_records.mjs,
// instrument.mjs) and run to the same step, after its setter has set the first field. The line,
// the function and the fields the stepper shows there come from the rebuilt module alone.
//
//     node tests/web/maker/step_rebuild.test.mjs CXX LLVM_DWARFDUMP
//
// CXX: clang++ for wasm32-wasi (clang++-14); LLVM_DWARFDUMP: its llvm-dwarfdump.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { instrument } from '../../../web/maker/instrument.mjs';
import { filesInLineTables } from '../../../web/maker/source_files.mjs';
import { stepRecords } from '../../../web/maker/step_records.mjs';
import { runToStep } from '../../../web/engine/stepper.js';
import { describe } from '../../../web/page/value_text.js';

const [cxx, dwarfdump] = process.argv.slice(2);
if (!cxx || !dwarfdump) {
  throw new Error('usage: node step_rebuild.test.mjs CXX LLVM_DWARFDUMP');
}

const SETTER = 'void Point::set(int a, int d) {';
const CALL = 'point.set(3, 4);';
const SECOND_FIELD = 'down = d;';

/** The program, with `comment` (a line, or nothing) above its setter and its first field named
 * `first`. No library: it ends by WASI's proc_exit, declared here, which the host answers, and
 * so imports one function, as every program of the stepping build does. */
const source = ({ comment = null, first = 'across' } = {}) => [
  'struct Point {',
  `  int ${first};`,
  '  int down;',
  '  void set(int a, int d);',
  '};',
  '',
  '__attribute__((import_module("wasi_snapshot_preview1"), import_name("proc_exit")))',
  'void proc_exit(int status);',
  '',
  ...(comment === null ? [] : [comment]),
  SETTER,
  `  ${first} = a;`,
  `  ${SECOND_FIELD}`,
  '}',
  '',
  'extern "C" void _start() {',
  '  Point point{};',
  `  ${CALL}`,
  '  proc_exit(0);',
  '}',
  '',
].join('\n');

/** The 1-based number of the line of `text` that holds `statement`. */
const lineOf = (text, statement) => text.split('\n').findIndex((line) => line.includes(statement))
  + 1;

const VARIANTS = {
  original: {},
  comment: { comment: '// Moves the point to (a, d).' },
  renamed: { first: 'east' },
};

/** Writes `text` to demo/main.cpp in `folder` and rebuilds: the module compiled and linked from
 * its relative path, its records for the files under demo/, and the module rewritten to report
 * its steps. */
function rebuild(folder, text) {
  writeFileSync(join(folder, 'demo', 'main.cpp'), text);
  execFileSync(cxx, ['--target=wasm32-wasi', '-O0', '-g', '-nostdlib', '-o', 'demo.wasm',
    'demo/main.cpp'], { cwd: folder });
  const dump = (what) => execFileSync(dwarfdump, [what, 'demo.wasm'],
    { cwd: folder, encoding: 'utf8' });
  const debugLine = dump('--debug-line');
  const files = filesInLineTables(debugLine).filter((path) => path.startsWith('demo/'));
  const records = stepRecords(dump('--debug-info'), debugLine, files);
  const { module } = instrument(readFileSync(join(folder, 'demo.wasm')), records);
  return { module: new WebAssembly.Module(module), records };
}

// Each variant rebuilt in turn in one folder, as an edit and a rebuild would, and run to its
// setter's second step: found by the function's name, never by a line.
const runs = {};
const folder = mkdtempSync(join(tmpdir(), 'step-rebuild-'));
try {
  mkdirSync(join(folder, 'demo'));
  for (const [variant, options] of Object.entries(VARIANTS)) {
    const text = source(options);
    const { module, records } = rebuild(folder, text);
    let seen = 0;
    const state = await runToStep(module, records, { name: 'demo',
      until: ({ name }) => name === 'Point::set' && (seen += 1) === 2 });
    runs[variant] = { text, first: options.first ?? 'across', state };
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}

/** A frame's variable as "type name = value". */
const shown = (frame, name) => {
  const variable = frame.variables.find((v) => v.name === name);
  return variable && `${variable.type} ${name} = ${describe(variable)}`;
};

test('each rebuild stops after the first field is set, at lines read from its own source', () => {
  for (const [variant, { text, first, state }] of Object.entries(runs)) {
    assert.equal(state.status, 'step', variant);
    assert.deepEqual(state.place, { file: 'demo/main.cpp', line: lineOf(text, SECOND_FIELD) },
      variant);
    const [setter, caller] = state.stack;
    assert.deepEqual(state.stack.map(({ name, line }) => [name, line]),
      [['Point::set', lineOf(text, SECOND_FIELD)], ['_start', lineOf(text, CALL)]], variant);
    const fields = `{${first} = 3, down = 0}`;
    assert.equal(shown(setter, 'this').replace(/0x[0-9a-f]+/, 'ADDRESS'),
      `Point * this = ADDRESS -> ${fields}`, variant);
    assert.equal(shown(setter, 'a'), 'int a = 3', variant);
    assert.equal(shown(caller, 'point'), `Point point = ${fields}`, variant);
  }
});

test('a comment above the setter moves its lines down by one, and its name stays', () => {
  const { original, comment } = runs;
  assert.equal(comment.state.place.line, original.state.place.line + 1);
  assert.equal(comment.state.stack[1].line, original.state.stack[1].line + 1);
  assert.deepEqual(comment.state.stack.map(({ name }) => name),
    original.state.stack.map(({ name }) => name));
  assert.deepEqual(comment.state.stack.map(({ variables }) => variables.map(describe)),
    original.state.stack.map(({ variables }) => variables.map(describe)));
});

test('a renamed field is shown by its new name, and the old name is gone', () => {
  const { original, renamed } = runs;
  const described = ({ state }) => state.stack.flatMap(({ variables }) => variables.map(
    describe)).join(' ');
  assert.match(described(original), /\bacross = 3\b/);
  assert.doesNotMatch(described(original), /\beast\b/);
  assert.match(described(renamed), /\beast = 3\b/);
  assert.doesNotMatch(described(renamed), /\bacross\b/);
  // Its lines are those of the original: only the name changed.
  assert.deepEqual(renamed.state.stack.map(({ name, line }) => [name, line]),
    original.state.stack.map(({ name, line }) => [name, line]));
});
