// The page's runs under Node.js, with the page's own module, the stepping module and a terminal
// that draws as xterm.js does: the events a run announces to its views, in order and with what
// they carry; the views letting go of each run as it ends; a link's keys typed at their waits
// and kept by wait; the picture's storage, which follows from what the module exports; and a
// stepped run taking the place of a run, with its keys, followed by the same views through its
// steps, and ended by Stop or a start.
//
//     node tests/web/page/session.test.mjs PROGRAMS.wasm STEP_MODULE STEP_RECORDS
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session } from '../../../web/page/session.js';
import { FakeTerminal } from './fake_terminal.mjs';

const module = await WebAssembly.compile(readFileSync(process.argv[2]));
const stepper = () => Promise.resolve({
  module: new WebAssembly.Module(readFileSync(process.argv[3])),
  debugInfo: JSON.parse(readFileSync(process.argv[4], 'utf8')) });
globalThis.requestAnimationFrame ??= (callback) => setTimeout(callback, 0);
const KEY_MODES = new Map([['picture_demo', true], ['fraction_demo', false]]);
const PROMPT = 'Enter two values that will be used for this fraction:\n'
  + '\t(Use a space between the values.) \n>> ';
const PICTURE = '12\n2073600\nPress any key to continue . . . ';

/** A locator that names each call stack it is asked about by its count, and keeps them all. */
function countingLocator() {
  const places = [];
  return {
    places,
    locate(stack) {
      places.push({ call: places.length, framed: String(stack).includes('wasm-function') });
      return places.at(-1);
    },
  };
}

/** A view that writes down each event of each run it follows, and its activations. */
function recordingView() {
  const view = {
    runs: [],
    disposed: 0,
    activate(run) {
      const events = [];
      view.runs.push({ run, events });
      run.onStarted(() => events.push(['started']));
      run.onOutput((text, pieces) => events.push(['output', text, pieces]));
      run.onWaiting((place, keys) => events.push(['waiting', place, keys]));
      run.onStep((state, previous) => events.push(['step', state.steps, previous?.steps]));
      run.onEnded((how) => events.push(['ended', how]));
    },
    dispose() { view.disposed += 1; },
  };
  return view;
}

function newSession({ moduleFor = () => ({ module: Promise.resolve(module) }), say } = {}) {
  const terminal = new FakeTerminal();
  const locator = countingLocator();
  const session = new Session({ terminal, keyModes: KEY_MODES, locator, moduleFor, stepper,
    say, program: 'fraction_demo' });
  const view = recordingView();
  session.loadView(view);
  return { terminal, locator, session, view };
}

async function until(holds, what) {
  for (let i = 0; i < 2000 && !holds(); i += 1) await sleep(5);
  assert.ok(holds(), what);
}

/** Event kinds in order, a run of one kind as one (picture_demo waits a moment for the rest of
 * a key, as many times as the moment's timing takes). */
const kinds = (events) => events.map(([kind]) => kind)
  .filter((kind, i, all) => kind !== all[i - 1]);

/** A view that stops the run at its wait number `at` (from 1). */
const stopAt = (session, at) => ({
  activate(run) {
    let waits = 0;
    run.onWaiting(() => {
      waits += 1;
      if (waits === at) session.stop();
    });
  },
});

test('a run announces started, its output with the places that wrote it, its waits, its end',
  async () => {
    // [program, a link's keys by wait, the wait it is stopped at (or none: it ends), the
    //  events' kinds, how it ended]
    const cases = [
      ['picture_demo', ['x'], null, ['started', 'output', 'waiting', 'output', 'ended'],
        'picture_demo ended with exit status 0.'],
      ['fraction_demo', ['2 3\r'], 2,
        ['started', 'output', 'waiting', 'output', 'waiting', 'ended'],
        'fraction_demo was stopped.'],
    ];
    for (const [name, inputs, stop, expected, how] of cases) {
      const { session, view, locator } = newSession();
      if (stop) session.loadView(stopAt(session, stop));
      await session.start(name, inputs);
      const [{ run, events }] = view.runs;
      assert.equal(run.name, name);
      assert.deepEqual(kinds(events), expected, name);
      assert.deepEqual(events.at(-1), ['ended', how], name);
      // Output: its text is what the program wrote, and each piece names its places.
      const written = events.filter(([kind]) => kind === 'output');
      const text = written.map(([, said]) => said).join('');
      assert.ok(text.startsWith(name === 'picture_demo' ? PICTURE : PROMPT), `${name}: ${text}`);
      for (const [, said, pieces] of written) {
        assert.equal(pieces.map((piece) => piece.text).join(''), said, name);
        for (const { put, out } of pieces) {
          assert.ok(locator.places.includes(put) && locator.places.includes(out), name);
        }
      }
      // Waiting: at the place the locator gave for the call that waits; with the link's keys.
      const waits = events.filter(([kind]) => kind === 'waiting');
      for (const [i, [, place, keys]] of waits.entries()) {
        assert.ok(locator.places.includes(place), `${name}: wait ${i} at ${place}`);
        assert.equal(keys, inputs[i], `${name}: wait ${i}`);
      }
      assert.equal(view.disposed, 1, `${name}: the view was not let go once`);
    }
  });

test('views follow one run at a time and let go of each as it ends', async () => {
  const { session, view, terminal } = newSession();
  const first = session.start('picture_demo');
  await until(() => terminal.screen === PICTURE, 'no prompt');
  const second = session.start('fraction_demo', ['2 3\r']);
  await first;
  assert.equal(view.disposed, 1, 'the first run was not let go as it ended');
  await until(() => terminal.screen.includes('1/6'), terminal.screen);
  session.stop();
  await second;
  assert.equal(view.runs.length, 2);
  const [one, two] = view.runs;
  assert.notEqual(one.run, two.run);
  assert.equal(one.events.at(-1)[0], 'ended', 'the first run had events after its end');
  assert.ok(!one.events.some(([, text]) => typeof text === 'string' && text.includes(PROMPT)),
    "the first run's views heard the second run's output");
  assert.deepEqual(two.events.at(-1), ['ended', 'fraction_demo was stopped.']);
  assert.equal(view.disposed, 2);
});

test("a run's keys are kept by wait for its link: a person's, a link's and the Stop button's",
  async () => {
    // [a link's keys by wait, keys a person types at the first wait, the keys by wait in the
    //  end, once Stop is pressed at the last wait]
    const cases = [
      [['2 3\r'], '', ['2 3\r', '\x03']],
      [[], '5', ['5\x03']],
      [[], '6 1\r', ['6 1\r', '\x03']],
    ];
    for (const [inputs, keys, byWait] of cases) {
      const { session, view } = newSession();
      const waits = () => view.runs[0]?.events.filter(([kind]) => kind === 'waiting').length ?? 0;
      const ended = session.start('fraction_demo', inputs);
      await until(() => waits() >= 1, 'no wait');
      session.receive(keys);
      await until(() => waits() >= byWait.length, `${JSON.stringify(keys)}: no wait after`);
      session.interrupt();
      await ended;
      assert.deepEqual(session.typed.byWait, byWait, JSON.stringify(inputs));
      session.receive('more'); // after the run: kept nowhere
      assert.deepEqual(session.typed.byWait, byWait, `${JSON.stringify(inputs)}, after its end`);
    }
  });

test("a program's storage follows from what the module exports, after the program's name",
  async () => {
    // [program, whether it keeps storage, its storage's first bytes at its first wait]
    const cases = [
      // The picture starts all white: its first pixel's red and green are 255, as int32.
      ['picture_demo', true, new Uint8Array([255, 0, 0, 0, 255, 0, 0, 0])],
      ['fraction_demo', false, null],
    ];
    for (const [name, keeps, bytes] of cases) {
      const { session, view } = newSession();
      const seen = [];
      session.loadView({
        activate(run) {
          assert.equal(run.hasStorage, false, `${name}: known before the module is there`);
          run.onWaiting(() => {
            seen.push([run.hasStorage, run.storage(8)]);
            session.stop();
          });
        },
      });
      await session.start(name);
      assert.deepEqual(seen, [[keeps, bytes]], name);
      assert.equal(view.runs.length, 1);
    }
  });

test('the module and first words come from moduleFor; a module that fails ends the run so',
  async () => {
    const ahead = new TextEncoder().encode(PROMPT);
    const cases = [
      // [what moduleFor gives, the screen, how it ended]
      [() => ({ module: Promise.resolve(module), firstWords: ahead }), `${PROMPT}^C`,
        'fraction_demo was stopped.'],
      [() => ({ module: Promise.reject(new Error('no module')) }), '',
        'fraction_demo failed: no module'],
    ];
    for (const [moduleFor, screen, how] of cases) {
      const { session, view, terminal } = newSession({ moduleFor });
      const ended = session.start('fraction_demo');
      await until(() => terminal.screen === PROMPT || view.disposed, `screen: ${terminal.screen}`);
      session.interrupt();
      await ended;
      assert.equal(terminal.screen, screen);
      assert.deepEqual(view.runs[0].events.at(-1), ['ended', how]);
    }
  });

test('a stepped run takes the place of a run, with its keys, and the same views follow it',
  async () => {
    const said = [];
    const { session, view, terminal } = newSession({ say: (text) => said.push(text) });
    const waits = () => view.runs[0]?.events.filter(([kind]) => kind === 'waiting').length ?? 0;
    const ended = session.start('fraction_demo');
    await until(() => waits() >= 1, 'no wait');
    session.receive('2 3');
    // A move with no run stepped steps the program shown, with the keys typed into it so far.
    session.move('forward');
    await ended;
    await until(() => view.runs[1]?.events.length >= 2, 'no step');
    const [plain, stepped] = view.runs;
    assert.deepEqual(plain.events.at(-1), ['ended', 'fraction_demo was stopped.']);
    assert.equal(stepped.run.stepped, true);
    assert.deepEqual(stepped.events, [['started'], ['step', 1, undefined]]);
    assert.equal(view.disposed, 1);
    assert.deepEqual(session.link, { name: 'fraction_demo', byWait: ['2 3'],
      at: { step: 1, after: false } });
    // Keys go to the stepped run, which takes none before its read.
    session.receive('x');
    assert.match(said.at(-1), /^The keys typed went nowhere: fraction_demo is paused at step 1/);
    session.move('forward');
    await until(() => stepped.events.length >= 3, 'no second step');
    assert.deepEqual(stepped.events[2], ['step', 2, 1]);
    assert.equal(terminal.screen, '', 'the screen is not the step\'s: nothing written yet');
    // Stop ends the stepping; so would a start.
    session.interrupt();
    assert.deepEqual(stepped.events.at(-1), ['ended', 'Stepping ended.']);
    assert.equal(said.at(-1), 'Stepping ended. Start a program, or step through one again.');
    assert.equal(view.disposed, 2);
    await session.step('fraction_demo', ['1 2\r'], { step: 3, after: true });
    const third = view.runs[2];
    const run = session.start('fraction_demo');
    assert.deepEqual(third.events.at(-1), ['ended', 'Stepping ended.']);
    await until(() => view.runs.length === 4, 'no run after the stepping');
    assert.equal(view.runs[3].run.stepped, false);
    session.stop();
    await run;
  });

test('a program started after a stepped run, the first run of the page, has a clear screen',
  async () => {
    const { session, terminal } = newSession();
    await session.step('fraction_demo', ['2 3\r'], { step: 39, after: true });
    await until(() => terminal.screen.includes('15/18'), `stepped: ${terminal.screen}`);
    const ended = session.start('picture_demo');
    await until(() => terminal.screen.endsWith(PICTURE), `started: ${terminal.screen}`);
    assert.equal(terminal.screen, PICTURE);
    session.stop();
    await ended;
  });
