// The page's runner and WASI host under Node.js, with a terminal that draws a little later as
// xterm.js does, and the page's own module (run again from its start after each wait, as where
// the engine has no JavaScript Promise Integration): the dialogues, one program at a time
// whatever the timing of starts, Stop, and nothing of an ended run kept in memory.
//
//     node --expose-gc tests/web/page/runner.test.mjs PROGRAMS.wasm
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { Runner } from '../../../web/page/runner.js';
import { FakeTerminal } from './fake_terminal.mjs';
import { ProgramStopped, WasiHost, run } from '../../../web/engine/wasi.js';

const module = await WebAssembly.compile(readFileSync(process.argv[2]));
const KEY_MODES = new Map([['picture_demo', true], ['fraction_demo', false]]);
const PROMPT = 'Enter two values that will be used for this fraction:\n'
  + '\t(Use a space between the values.) \n>> ';
const PICTURE = '12\n2073600\nPress any key to continue . . . ';

const hosts = [];
/** Starts the program, once started (a promise) settles. */
function launch(name, input, output, started = Promise.resolve()) {
  const host = new WasiHost(name, input, output);
  hosts.push(new WeakRef(host));
  const ended = started.then(() => run(host, module)).then(
    (status) => `ended ${status}`,
    (error) => (error instanceof ProgramStopped ? 'stopped' : `failed: ${error.message}`),
  );
  return { stop: () => host.stop(), ended };
}

function newRunner() {
  const terminal = new FakeTerminal();
  const endings = [];
  const runner = new Runner({
    terminal,
    keyModes: KEY_MODES,
    launch,
    events: { ended: (name, how) => endings.push(`${name} ${how}`) },
  });
  return { terminal, runner, endings };
}

async function until(holds, what) {
  for (let i = 0; i < 2000 && !holds(); i += 1) await sleep(5);
  assert.ok(holds(), what);
}

test("a run's first words are on the screen within the task that starts it", async () => {
  for (const [name, words] of [['fraction_demo', PROMPT], ['picture_demo', PICTURE]]) {
    const { terminal, runner } = newRunner();
    runner.start(name);
    for (let turn = 0; turn < 50; turn += 1) await null; // microtasks only, never a task
    assert.equal(terminal.screen, words, name);
    runner.stop();
  }
});

test('fraction_demo: the dialogue, echo and all, then its final wait', async () => {
  const { terminal, runner, endings } = newRunner();
  runner.start('fraction_demo');
  await until(() => terminal.screen === PROMPT, 'no prompt');
  runner.receive('2 3\r');
  await until(() => terminal.screen.includes('1/6'), 'no answer');
  assert.equal(terminal.screen, `${PROMPT}2 3\n\n\nThe summation of your fraction and an existing`
    + ' is: 15/18.\nAnd multiplying those two brings: 2/18.\n\nThe first fraction is: The '
    + 'fraction is: 1/6\n');
  runner.stop();
  await until(() => endings.length === 1, 'Stop did not end it');
  assert.deepEqual(endings, ['fraction_demo stopped']);
});

test('picture_demo: one key ends it with status 0; Stop ends its wait', async () => {
  const { terminal, runner, endings } = newRunner();
  runner.start('picture_demo');
  await until(() => terminal.screen === PICTURE, 'no prompt');
  runner.receive('\x1b[A');
  await until(() => endings.length === 1, 'the key did not end the wait');
  await until(() => terminal.screen === `${PICTURE}\n`, terminal.screen);
  runner.start('picture_demo');
  await until(() => terminal.screen === PICTURE, 'no prompt');
  runner.stop();
  await until(() => endings.length === 2, 'Stop did not end the wait');
  assert.deepEqual(endings, ['picture_demo ended 0', 'picture_demo stopped']);
  runner.receive('x');
  await sleep(50);
  assert.equal(terminal.screen, PICTURE, 'nothing runs, yet something answered');
});

test('starts in one task and a few milliseconds apart: the last one runs, alone', async () => {
  const names = [...KEY_MODES.keys()];
  for (let burst = 0; burst < 16; burst += 1) {
    const { terminal, runner } = newRunner();
    const clicks = Array.from({ length: 2 + (burst % 3) }, (_, k) => names[(burst + k) % 2]);
    for (const name of clicks) {
      runner.start(name);
      if (burst >= 8) await sleep(burst % 4);
    }
    const last = clicks.at(-1);
    const first = last === 'picture_demo' ? PICTURE : PROMPT;
    await until(() => terminal.screen === first, `burst ${burst}: ${terminal.screen}`);
    await sleep(30);
    assert.equal(terminal.screen, first, `burst ${burst}: more output came`);
    runner.receive(last === 'picture_demo' ? 'x' : '6 1\r');
    if (last === 'picture_demo') {
      await until(() => !runner.running, `burst ${burst}: the key did not end picture_demo`);
    } else {
      const answers = () => terminal.screen.split('37/6').length - 1;
      await until(() => answers() > 0, `burst ${burst}: no answer`);
      await sleep(30);
      assert.equal(answers(), 1, `burst ${burst}: answered more than once`);
    }
    runner.stop();
  }
});

test("first words shown ahead of a program started later: the screen as if it wrote them itself",
  async () => {
    const DIALOGUE = `${PROMPT}2 3\n\n\nThe summation of your fraction and an existing is: `
      + '15/18.\nAnd multiplying those two brings: 2/18.\n\nThe first fraction is: The fraction '
      + 'is: 1/6\n';
    // [program, the words shown ahead, keys typed at once, the screen in the end]
    const cases = [
      ['fraction_demo', PROMPT, '2 3\r', DIALOGUE],
      ['fraction_demo', 'Enter three values', '', PROMPT], // other words than it writes
      ['picture_demo', `${PICTURE}\nand more`, 'x', `${PICTURE}\n`], // more than it writes
    ];
    for (const [name, ahead, keys, screen] of cases) {
      const terminal = new FakeTerminal();
      const said = [];
      const runner = new Runner({
        terminal,
        keyModes: KEY_MODES,
        launch: (...args) => {
          const program = launch(...args, sleep(20));
          return { ...program, firstWords: new TextEncoder().encode(ahead) };
        },
        events: { output: (text) => said.push(text) },
      });
      runner.start(name);
      for (let turn = 0; turn < 50; turn += 1) await null; // microtasks only, never a task
      assert.equal(terminal.screen, ahead, `${name}, ${ahead}: not shown at once`);
      runner.receive(keys);
      await until(() => terminal.screen === screen, `${name}, ${ahead}: ${terminal.screen}`);
      await sleep(30);
      assert.equal(terminal.screen, screen, `${name}, ${ahead}: more came`);
      assert.equal(said.join(''), screen.replace(`2 3\n`, ''), `${name}, ${ahead}: writes`);
      runner.stop();
      await until(() => !runner.running, 'not stopped');
    }
  });

test('a stop at any moment leaves the screen and what was said of the output agreeing',
  async () => {
    // The program starts 20 ms after its run, with its first words (or other words) shown
    // ahead of it; Stop comes before it runs, or after. [program, words ahead, stop after ms]
    const cases = [];
    for (const [name, ahead] of [['fraction_demo', PROMPT], ['picture_demo', PICTURE],
      ['fraction_demo', 'Enter three values']]) {
      for (const after of [0, 1, 5, 10, 30]) cases.push([name, ahead, after]);
    }
    for (const [name, ahead, after] of cases) {
      const terminal = new FakeTerminal();
      const said = [];
      const runner = new Runner({
        terminal,
        keyModes: KEY_MODES,
        launch: (...args) => ({
          ...launch(...args, sleep(20)), firstWords: new TextEncoder().encode(ahead),
        }),
        events: { output: (text, pieces) => said.push(pieces.map((piece) => piece.text).join('')) },
      });
      const ended = runner.start(name);
      if (after) await sleep(after);
      runner.stop();
      await ended;
      await sleep(10); // the terminal draws what it still holds
      const what = `${name} (${ahead.slice(0, 12)}…) stopped after ${after} ms`;
      const words = name === 'picture_demo' ? PICTURE : PROMPT;
      // Stop's ^C is echo, not the program's.
      assert.equal(terminal.screen.replace('^C', ''), words, what);
      assert.equal(said.join(''), words, what);
    }
  });

test('keys typed before the terminal is clear are kept, and echoed after the reset', async () => {
  const { terminal, runner } = newRunner();
  runner.start('fraction_demo');
  runner.receive('2 3\r');
  await until(() => terminal.screen.includes('15/18'), 'the keys were lost');
  assert.ok(terminal.screen.startsWith('2 3\n'), terminal.screen);
  runner.stop();
  await until(() => !runner.running, 'not stopped');
});

test('nothing of an ended run stays reachable', { skip: !global.gc && 'needs --expose-gc' },
  async () => {
    const { terminal, runner } = newRunner();
    hosts.length = 0;
    for (let i = 0; i < 20; i += 1) {
      runner.start('picture_demo');
      await until(() => terminal.screen === PICTURE, 'no prompt');
    }
    runner.stop();
    await until(() => !runner.running, 'not stopped');
    await sleep(10);
    for (let i = 0; i < 5; i += 1) {
      global.gc();
      await sleep(10);
    }
    const kept = hosts.filter((host) => host.deref() !== undefined).length;
    assert.equal(kept, 0, `${kept} of 20 ended runs are still in memory`);
  });
