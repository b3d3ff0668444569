// Writes the fixtures that the views' tests feed them (fixtures/NAME.json), from real runs of
// the stepping module: for each program, with a link's keys, the states a stepped run shows to
// its views on a walk of moves (forward, into a call, back, to its end and back), each as the
// step event gives it; and the events of the same run not stepped (started, output with the places
// that wrote it, waiting with the keys the link types there, ended). The stepping module writes
// what the page's module writes, by the same places (engine/stepper.test.mjs), and its waits are
// the run's.
//
//     node tests/web/page/record_fixtures.mjs STEP_MODULE STEP_RECORDS [--check]
//
// Run it again after a change to the programs, their lines or what a state holds. With
// --check (the test web.fixtures), it writes nothing and fails if a fixture is not what the
// build's stepping module records now.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { Runner } from '../../../web/page/runner.js';
import { SteppedRun } from '../../../web/page/stepped_run.js';
import { Stepping } from '../../../web/page/stepping.js';
import { FakeTerminal } from './fake_terminal.mjs';
import { encode } from './fixtures.mjs';

const [moduleFile, recordsFile, check] = process.argv.slice(2);
const stepper = () => Promise.resolve({
  module: new WebAssembly.Module(readFileSync(moduleFile)),
  debugInfo: JSON.parse(readFileSync(recordsFile, 'utf8')),
});
globalThis.requestAnimationFrame ??= (callback) => setTimeout(callback, 0);

// Each program, its link's keys, how it ends once run, and the function whose call the walk
// steps into.
const RUNS = [
  { name: 'fraction_demo', keyMode: false, keys: '2147483647 1\r', into: 'Frac::add',
    ended: 'fraction_demo was stopped.' },
  { name: 'picture_demo', keyMode: true, keys: 'x', into: 'Pixel::set_pixel',
    ended: 'picture_demo ended with exit status 0.' },
];

/** The states a stepped run shows on a walk: step 1, two steps forward, into the call, a step
 * over, back, its end, and back to step 3. */
async function walk({ name, keyMode, keys, into }) {
  const run = new SteppedRun({ name, inputs: [keys], keyMode, stepper,
    screen: new Runner({ terminal: new FakeTerminal() }), say: () => {} });
  const shown = [];
  run.onStep((state) => shown.push(state));
  const { stepping } = run;
  for (const move of [
    () => stepping.go({ step: 1 }), () => stepping.forward(), () => stepping.forward(),
    () => stepping.go({ until: (at) => at.name === into }), () => stepping.over(),
    () => stepping.back(), () => stepping.go({ step: Infinity }), () => stepping.to(3),
  ]) {
    const before = shown.length;
    await run.make(move);
    while (shown.length === before) await new Promise((resolve) => { setTimeout(resolve, 1); });
  }
  // What a state holds besides what the page shows of it: its instance's memory, and the run's
  // record of reads and writes, from which its screen and writes are made.
  return shown.map(({ memory, transcript, ...state }) => state);
}

/** The events of the run not stepped: its output and waits in order, and its end. */
async function events({ name, keyMode, keys, ended }) {
  const stepping = new Stepping({ name, stepper, keyMode });
  const waits = [];
  let state = await stepping.go({});
  while (state.status === 'waiting' && state.forInput && !stepping.stopped) {
    waits.push(state.place);
    await stepping.receive(keys);
    state = await stepping.go({});
  }
  if (state.status === 'waiting') waits.push(state.place);
  const run = [['started']];
  let read = -1;
  for (const entry of state.transcript) {
    if (entry.read !== undefined && entry.read > read) {
      read = entry.read;
      run.push(['waiting', waits[read], keys]);
    } else if (entry.fd !== undefined) {
      const pieces = entry.pieces.map((piece) => ({ ...piece,
        text: new TextDecoder().decode(piece.bytes) }));
      run.push(['output', pieces.map(({ text }) => text).join(''), pieces]);
    }
  }
  if (waits.length > read + 1) run.push(['waiting', waits[read + 1]]);
  run.push(['ended', ended]);
  return run;
}

const folder = new URL('fixtures/', import.meta.url);
mkdirSync(folder, { recursive: true });
const stale = [];
for (const program of RUNS) {
  const recorded = { name: program.name, keys: program.keys, run: await events(program),
    steps: await walk(program) };
  const file = new URL(`${program.name}.json`, folder);
  const text = `${JSON.stringify(recorded, encode)}\n`;
  if (check !== '--check') writeFileSync(file, text);
  else if (!existsSync(file) || readFileSync(file, 'utf8') !== text) stale.push(file.pathname);
}
if (stale.length) {
  console.error(`Not what the stepping module records now (run ${process.argv[1]} again): `
    + `${stale.join(', ')}`);
  process.exit(1);
}
