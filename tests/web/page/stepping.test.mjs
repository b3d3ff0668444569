// The page's stepping through a run under Node.js, with the stepping module: the run waiting at
// its read for a line typed (echoed, edited, or stopped with Ctrl-C) and going on with it; moves
// forward, over, out and back in both programs, each against the call that takes the step it
// reaches, and back across the read with nothing asked for again; the terminal's text and the
// list of writes at a step; a link's keys kept by the wait they came in; the step budget; a move
// overtaken by a later one; moves that repeat, coalesced; a run's link at a wait, a stop and the
// end, reopened; and a step past a read, reached once typed.
//
//     node tests/web/page/stepping.test.mjs STEP_MODULE STEP_RECORDS
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { LineDiscipline } from '../../../web/page/line_discipline.js';
import { linkOf, readLink } from '../../../web/page/run_link.js';
import { Stepping } from '../../../web/page/stepping.js';
import { describe, escapeText } from '../../../web/page/value_text.js';

const [stepFile, recordsFile] = process.argv.slice(2);
const module = new WebAssembly.Module(readFileSync(stepFile));
const debugInfo = JSON.parse(readFileSync(recordsFile, 'utf8'));
const KEY_MODES = new Map([['picture_demo', true], ['fraction_demo', false]]);
const PROMPT = 'Enter two values that will be used for this fraction:\n'
  + '\t(Use a space between the values.) \n>> ';
const SUMMATION = 'The summation of your fraction and an existing is: ';
const OVERFLOW = '2147483647 1'; // whose sum with 1/6 wraps to -5/6
const text = (bytes) => new TextDecoder().decode(bytes);

/** A stepped run of the program, and all that it has echoed so far. */
function newStepping(name, options = {}) {
  const echoes = [];
  const stepping = new Stepping({ name, keyMode: KEY_MODES.get(name),
    stepper: () => Promise.resolve({ module, debugInfo }),
    echo: (shown) => echoes.push(shown), ...options });
  return { stepping, echoed: () => echoes.join('') };
}

/** A fresh test for go({ until }): the nth step in function `name`, at `line` if given. */
const nthIn = (name, line, nth = 1) => {
  let seen = 0;
  return (place) => place.name === name && (line === undefined || place.line === line)
    && (seen += 1) === nth;
};

/** Where a state is: its innermost function and line, or how it stopped. */
const at = (state) => (state.status === 'step'
  ? `${state.stack[0].name} ${state.stack[0].line}` : state.status);

/** A frame's variable as text: "type name = value". */
const shown = (frame, name) => {
  const variable = frame.variables.find((v) => v.name === name);
  return variable && `${variable.type} ${name} = ${describe(variable)}`;
};

/** What a state shows of the run: its step, place and every frame's variables. */
const summary = ({ status, steps, place, stack }) => ({ status, steps, place,
  stack: stack.map((frame) => [frame.name, frame.line,
    frame.variables.map((v) => `${v.name} = ${describe(v)}`)]) });

/** How the line discipline echoes keys typed after the prompt. */
function echoAfterPrompt(keys) {
  let echo = '';
  const discipline = new LineDiscipline({ keyMode: false, echo: (t) => { echo += t; },
    signal: () => {} });
  discipline.shown(PROMPT);
  discipline.receive(keys);
  return echo;
}

/** fraction_demo stepped to its read, where it waits for a line. */
async function atTheRead() {
  const run = newStepping('fraction_demo');
  const wait = await run.stepping.go({ step: Infinity });
  assert.equal(wait.status, 'waiting');
  assert.equal(wait.forInput, true);
  return { ...run, wait };
}

test('at its read the run waits; keys are echoed, and Enter lets it go on with the line',
  async () => {
    const { stepping, echoed } = newStepping('fraction_demo');
    let state = await stepping.go({ step: 1 });
    assert.equal(at(state), 'main 53');
    while (state.status === 'step') state = await stepping.forward();
    const wait = state;
    assert.equal(wait.status, 'waiting');
    assert.equal(wait.forInput, true);
    assert.equal(wait.stopped, false);
    assert.deepEqual(wait.place, { file: 'fraction_demo/Main.cpp', line: 64 });
    assert.equal(stepping.waiting, true);

    assert.equal(await stepping.receive(OVERFLOW), null); // no Enter yet: nothing to read
    assert.equal(echoed(), OVERFLOW);
    assert.equal(stepping.state, wait);
    const next = await stepping.receive('\r');
    assert.equal(echoed(), `${OVERFLOW}\n`);
    assert.equal(next.status, 'step');
    assert.equal(next.steps, wait.steps + 1);
    assert.equal(at(next), 'main 65');

    // The second multiply of the add, p * d: 2147483647 * 6, which wraps.
    const mul = await stepping.go({ until: nthIn('wrapping_mul', 11, 2) });
    assert.equal(at(mul), 'wrapping_mul 11');
    assert.equal(shown(mul.stack[0], 'a'), 'int32_t a = 2147483647');
    assert.equal(shown(mul.stack[0], 'b'), 'int32_t b = 6');
    const end = await stepping.go({ step: Infinity });
    assert.equal(end.status, 'waiting');
    assert.equal(end.forInput, false); // it waits for time alone, until it is ended
    assert.match(text(end.stdout), /is: -5\/6\.\n/);
  });

test('back across the read and forward again asks for nothing and reaches the same state',
  async () => {
    const { stepping, echoed, wait } = await atTheRead();
    await stepping.receive(`${OVERFLOW}\r`);
    const mul = await stepping.go({ until: nthIn('wrapping_mul', 11, 2) });
    const end = await stepping.go({ step: Infinity });
    const known = stepping.known;
    assert.equal(known, end.steps);
    const echo = echoed();
    for (const step of [1, 5, wait.steps, wait.steps + 1]) {
      const back = await stepping.go({ step });
      assert.equal(back.status, 'step', `back to ${step}`);
      assert.equal(back.steps, step);
      assert.equal(stepping.known, known, `back to ${step}`);
      const again = await stepping.go({ step: mul.steps });
      assert.deepEqual(summary(again), summary(mul), `back to ${step} and forward`);
    }
    // From the read's own line, one step forward is the next line, with no wait.
    await stepping.go({ step: wait.steps });
    const after = await stepping.forward();
    assert.equal(after.status, 'step');
    assert.equal(after.steps, wait.steps + 1);
    assert.equal(stepping.records.length, 1);
    assert.equal(echoed(), echo); // nothing typed again, nothing echoed again
    assert.deepEqual(summary(await stepping.go({ step: Infinity })), summary(end));
  });

test('the screen at a step: what was written by then, and the echo of each line read',
  async () => {
    const { stepping, wait } = await atTheRead();
    assert.equal(stepping.screen(), PROMPT);
    await stepping.receive(OVERFLOW);
    assert.equal(stepping.screen(), PROMPT + OVERFLOW); // the keys typed while it waits
    await stepping.receive('\r');
    const adding = await stepping.go({ until: nthIn('wrapping_add', 15) });
    const end = await stepping.go({ step: Infinity });
    const cases = [
      [await stepping.go({ step: 3 }), ''],
      [await stepping.go({ step: wait.steps }), PROMPT], // the read's line, before it ran
      [await stepping.go({ step: wait.steps + 1 }), `${PROMPT}${OVERFLOW}\n`],
      // The add's result waits in standard output's buffer, not on the screen.
      [adding, `${PROMPT}${OVERFLOW}\n\n\n`],
      [end, `${PROMPT}${OVERFLOW}\n\n\n${SUMMATION}-5/6.\n`
        + 'And multiplying those two brings: 2147483647/6.\n\n'
        + 'The first fraction is: The fraction is: 1/6\n'],
    ];
    for (const [state, screen] of cases) {
      assert.equal(stepping.screen(state), screen, `step ${state.steps}`);
    }
    assert.equal(text(adding.buffered), SUMMATION);
    await stepping.go({ step: Infinity });
    assert.equal(stepping.screen(), stepping.screen(end)); // by default, the state shown
  });

test('keys edited at the read are echoed as the line discipline does, and read as edited',
  async () => {
    const cases = [
      `2147483647 9\x7f1\r`, // Backspace: unedited, the denominator would be 91
      `5 5\x15${OVERFLOW}\r`, // Ctrl-U: the line erased
      `${OVERFLOW} 77\x17\r`, // Ctrl-W: the last word
    ];
    for (const keys of cases) {
      const { stepping, echoed } = await atTheRead();
      const characters = [...keys];
      for (const [i, key] of characters.entries()) {
        const state = await stepping.receive(key);
        assert.equal(state === null, i < characters.length - 1, JSON.stringify(keys));
      }
      const echo = echoAfterPrompt(keys);
      assert.equal(echoed(), echo, JSON.stringify(keys));
      const end = await stepping.go({ step: Infinity });
      assert.equal(stepping.screen(end).slice(0, PROMPT.length + echo.length), PROMPT + echo);
      assert.match(text(end.stdout), /is: -5\/6\.\n/, JSON.stringify(keys));
    }
  });

test('a link\'s tab erased at the read is echoed as it would be after the prompt', async () => {
  const keys = `\t\x7f${OVERFLOW}\r`;
  const { stepping } = newStepping('fraction_demo', { inputs: [keys] });
  const end = await stepping.go({ step: Infinity });
  const echo = echoAfterPrompt(keys); // a tab to column 8, and five columns erased
  assert.equal(stepping.screen(end).slice(0, PROMPT.length + echo.length), PROMPT + echo);
});

test('the writes of the furthest run, made or not by the step of the state', async () => {
  const { stepping, wait } = await atTheRead();
  await stepping.receive(`${OVERFLOW}\r`);
  const adding = await stepping.go({ until: nthIn('wrapping_add', 15) });
  const end = await stepping.go({ step: Infinity });
  const all = stepping.writes(end);
  assert.ok(all.every(({ made }) => made));
  assert.equal(all.map((piece) => piece.text).join(''), text(end.stdout));
  const without = (pieces) => pieces.map(({ made, ...piece }) => piece);
  const states = [await stepping.go({ step: 3 }), await stepping.go({ step: wait.steps }),
    await stepping.go({ step: wait.steps + 1 }), adding];
  for (const state of states) {
    const pieces = stepping.writes(state);
    const where = `step ${state.steps}`;
    assert.deepEqual(without(pieces), without(all), where); // the same list at every step
    const made = pieces.filter((piece) => piece.made).length;
    assert.ok(pieces.slice(0, made).every((piece) => piece.made), where);
    assert.ok(made < pieces.length, where);
    assert.equal(pieces.slice(0, made).map((piece) => piece.text).join(''),
      text(state.stdout), where);
  }
  // In the add, the next write is what standard output holds.
  const pieces = stepping.writes(adding);
  const next = pieces.find((piece) => !piece.made);
  assert.equal(next.text, text(adding.buffered));
  assert.deepEqual(next.put, { file: 'fraction_demo/Main.cpp', line: 67 });
});

test('a link\'s keys and the keys typed later are kept by the wait they came in', async () => {
  // [program, the link's inputs, keys typed at the waits in turn, keys by wait, end]
  const cases = [
    ['fraction_demo', [`${OVERFLOW}\r`], [], [`${OVERFLOW}\r`], /is: -5\/6\./],
    ['fraction_demo', [], [OVERFLOW, '\r'], [`${OVERFLOW}\r`], /is: -5\/6\./],
    ['fraction_demo', ['21'], ['47483647 1\r'], [`${OVERFLOW}\r`], /is: -5\/6\./],
    // One number, then the read waits again: the second wait's keys have a slot of their own.
    ['fraction_demo', ['2\r'], ['6\r'], ['2\r', '6\r'], /is: 18\/36\./],
    ['fraction_demo', [], ['2\r', '6\r'], ['2\r', '6\r'], /is: 18\/36\./],
    // Keys for a wait the run never reaches are kept all the same.
    ['fraction_demo', [`${OVERFLOW}\r`, 'x'], [], [`${OVERFLOW}\r`, 'x'], /is: -5\/6\./],
    ['picture_demo', [], ['x'], ['x'], /Press any key to continue \. \. \. \n$/],
  ];
  for (const [name, inputs, typed, byWait, output] of cases) {
    const where = `${name} ${JSON.stringify(inputs)} ${JSON.stringify(typed)}`;
    const { stepping, echoed } = newStepping(name, { inputs });
    assert.equal(echoed(), '', where); // a link's keys are echoed with the run's screen
    for (const keys of typed) {
      const wait = await stepping.go({ step: Infinity });
      assert.equal(wait.status, 'waiting', where);
      assert.equal(stepping.waiting, true, where);
      await stepping.receive(keys);
    }
    const end = await stepping.go({ step: Infinity });
    assert.equal(end.forInput, false, where);
    assert.match(text(end.stdout), output, where);
    assert.deepEqual(stepping.keys.byWait, byWait, where);
    // Keys typed while the run waits for time alone are echoed and kept for the link, by that
    // wait, as a terminal keeps them, and read by nothing; once the run has ended, they go
    // nowhere.
    assert.equal(await stepping.receive('y'), null, where);
    if (end.status === 'waiting') {
      const slot = end.transcript.filter(({ read }) => read !== undefined).length;
      const kept = [...byWait];
      while (kept.length <= slot) kept.push('');
      kept[slot] += 'y';
      assert.deepEqual(stepping.keys.byWait, kept, where);
      assert.ok(stepping.screen().endsWith('y'), where);
    } else {
      assert.deepEqual(stepping.keys.byWait, byWait, where);
    }
  }
});

test('over stays in the call or returns to its caller, out returns, back goes a step back',
  async () => {
    // [program, where to start, the move, where it goes, whose call takes the step there:
    // "this" (the same call), "caller" (one the start's call returns to), "callee" (one made
    // from the start)]. A call is known by its number: the next call from the same line has
    // the depth of the one before, and a move over or out runs through it.
    const fraction = ['fraction_demo', '2 3\r'];
    const picture = ['picture_demo', 'x'];
    const cases = [
      [fraction, nthIn('main', 68), 'forward', 'Frac::get_n 37', 'callee'],
      [fraction, nthIn('main', 68), 'over', 'main 69', 'this'],
      // The last line of a call: over returns to the caller and runs through its next call
      // (Frac::get_d, from the same line), as a debugger's "next" does.
      [fraction, nthIn('Frac::get_n', 37), 'over', 'main 69', 'caller'],
      [fraction, nthIn('Frac::get_n', 37), 'out', 'main 69', 'caller'],
      [fraction, nthIn('Frac::add', 28), 'over', 'Frac::add 29', 'this'],
      [fraction, nthIn('wrapping_mul', 11, 2), 'over', 'Frac::add 29', 'caller'],
      [fraction, nthIn('wrapping_mul', 11, 2), 'out', 'Frac::add 29', 'caller'],
      [fraction, nthIn('Frac::add', 28), 'out', 'main 69', 'caller'],
      [fraction, nthIn('main', 68), 'back', 'main 67', 'this'],
      [fraction, nthIn('Frac::Frac', 24), 'back', 'main 53', 'caller'],
      [fraction, nthIn('main', 53), 'back', 'main 53', 'this'], // step 1 stays
      // Each pixel's constructor is called from the same line: over and out leave them all.
      [picture, nthIn('Pixel::Pixel'), 'over', 'main 22', 'caller'],
      [picture, nthIn('Pixel::Pixel', undefined, 2), 'out', 'main 22', 'caller'],
      [picture, nthIn('Pixel::set_pixel', 20), 'over', 'Pixel::set_pixel 21', 'this'],
      [picture, nthIn('Pixel::set_pixel', 22), 'over', 'Pixel::set_pixel 23', 'this'],
      [picture, nthIn('Pixel::set_pixel', 23), 'over', 'fill_square 9', 'caller'],
      [picture, nthIn('clamp_channel', 6), 'out', 'Pixel::set_pixel 21', 'caller'],
      [picture, nthIn('fill_square', 10), 'over', 'fill_square 9', 'this'],
      [picture, nthIn('fill_square', 10), 'out', 'paint_squares 20', 'caller'],
      [picture, nthIn('wait_for_key', 44), 'forward', 'read_input 22', 'callee'],
      [picture, nthIn('wait_for_key', 44), 'over', 'wait_for_key 45', 'this'],
      [picture, nthIn('wait_for_key', 44), 'out', 'main 26', 'caller'],
    ];
    const whose = (from, to) => {
      const call = to.stack[0].call;
      if (call === from.stack[0].call) return 'this';
      if (from.calls.slice(1).includes(call)) return 'caller';
      return to.calls.includes(from.stack[0].call) ? 'callee' : 'another';
    };
    const runs = new Map();
    for (const [[name, keys], until, how, want, call] of cases) {
      if (!runs.has(name)) {
        const { stepping } = newStepping(name, { inputs: [keys] });
        runs.set(name, { stepping, end: await stepping.go({ step: Infinity }) });
      }
      const { stepping } = runs.get(name);
      const from = await stepping.go({ until });
      const to = await stepping[how]();
      const where = `${name}: ${how} from ${at(from)} (step ${from.steps})`;
      assert.equal(at(to), want, where);
      assert.equal(whose(from, to), call, where);
      assert.equal(to.calls[0], to.stack[0].call, where);
      if (how === 'back') assert.equal(to.steps, Math.max(1, from.steps - 1), where);
      else assert.ok(to.steps > from.steps, where);
    }
    // Out of main there is nowhere to go but where the run waits, or ends.
    for (const [name, { stepping, end }] of runs) {
      await stepping.go({ step: 1 });
      assert.deepEqual(summary(await stepping.out()), summary(end), name);
    }
    // Back from a wait: the line that waits, before it ran.
    const { stepping, end } = runs.get('fraction_demo');
    await stepping.go({ step: Infinity });
    const back = await stepping.back();
    assert.equal(back.status, 'step');
    assert.equal(back.steps, end.steps);
    assert.deepEqual(back.place, end.place);
  });

test('Ctrl-C at the read stops the run there, and keys typed after it go nowhere', async () => {
  const { stepping, echoed, wait } = await atTheRead();
  assert.equal(await stepping.receive('12'), null);
  const stopped = await stepping.receive('\x03');
  assert.equal(stopped.status, 'waiting');
  assert.equal(stopped.forInput, true);
  assert.equal(stopped.stopped, true);
  assert.equal(stopped.steps, wait.steps);
  assert.equal(echoed(), '12^C');
  assert.equal(stepping.screen(), `${PROMPT}12^C`);
  assert.equal(stepping.waiting, false);
  assert.equal(await stepping.receive('3 4\r'), null);
  assert.equal(echoed(), '12^C');
  assert.deepEqual(stepping.keys.byWait, ['12\x03']);
  // Back, the read's line is a step like any other; forward again, the run is still stopped.
  assert.equal((await stepping.back()).stopped, false);
  const again = await stepping.forward();
  assert.equal(again.status, 'waiting');
  assert.equal(again.stopped, true);
  assert.equal(await stepping.receive('\r'), null);
});

test('a run that goes on without waiting is ended at the budget, with a message', async () => {
  const { stepping } = newStepping('picture_demo', { budget: 1000 });
  const state = await stepping.go({ step: Infinity });
  assert.equal(state.status, 'budget');
  assert.equal(state.steps, 1000);
  assert.equal(state.stopped, false);
  assert.match(state.message, /1000 steps without waiting for input/);
  assert.equal(stepping.waiting, false);
  assert.equal(await stepping.receive('x'), null);
});

test('of two moves asked for at once, only the later one is shown', async () => {
  // The stepping module comes when let through, in the order given: the earlier move may end
  // first or last.
  for (const order of [[0, 1], [1, 0]]) {
    const gates = [];
    const stepping = new Stepping({ name: 'fraction_demo', keyMode: false,
      stepper: () => new Promise((resolve) => {
        gates.push(() => resolve({ module, debugInfo }));
      }) });
    const first = stepping.go({ step: 3 });
    const second = stepping.go({ step: 5 });
    for (const gate of order) gates[gate]();
    const [earlier, later] = await Promise.all([first, second]);
    assert.equal(earlier, null, `order ${order}`);
    assert.equal(later.steps, 5, `order ${order}`);
    assert.equal(stepping.state, later, `order ${order}`);
  }
});

test('Ctrl-D at the read passes on the line typed, or on an empty line ends the input',
  async () => {
    // [keys typed in turn, what the sum is at the end: cin's extraction stores 0 for none]
    const cases = [
      // "7 2" passed on without a line end: the read of 2 takes more, and waits for it, until
      // the end of input ends the number.
      [['7 2\x04', '\x04'], /is: 44\/12\./],
      [['\x04'], /is: 0\/0\./], // the end of input at once: both values stay 0
    ];
    for (const [typed, sum] of cases) {
      const where = JSON.stringify(typed);
      const { stepping } = await atTheRead();
      let next;
      for (const [i, keys] of typed.entries()) {
        next = await stepping.receive(keys);
        const last = i === typed.length - 1;
        assert.equal(next.status, last ? 'step' : 'waiting', where);
      }
      const end = await stepping.go({ step: Infinity });
      assert.equal(end.forInput, false, where); // its final wait, for time alone
      assert.match(text(end.stdout), sum, where);
    }
  });

test('moves from the state shown, asked for at once, are made one after another', async () => {
  const { stepping } = newStepping('fraction_demo');
  await stepping.go({ step: 1 });
  const moves = [stepping.forward(), stepping.forward(), stepping.forward(), stepping.back()];
  const reached = (await Promise.all(moves)).map((state) => state.steps);
  assert.deepEqual(reached, [2, 3, 4, 3]);
  assert.equal(stepping.state.steps, 3);
});

/** A stepped run opened from the link of another's state, as the page opens it: its keys typed
 * at their waits, and paused where the link says. */
async function reopened(stepping) {
  const read = readLink(linkOf(stepping.name, stepping.keys.byWait, stepping.at));
  const copy = newStepping(read.name, { inputs: read.inputs });
  const state = await copy.stepping.go({ step: read.after ? read.step + 1 : read.step });
  return { ...copy, state };
}

test('a run\'s link holds the state shown: a wait with a half-typed line, Ctrl-C, the end',
  async () => {
    // [program, keys typed at the waits in turn, what the screen ends with, stopped]
    const cases = [
      ['fraction_demo', ['3 '], `>> 3 `, false], // at the read, half a line typed
      ['fraction_demo', ['2\r', '3'], '>> 2\n3', false], // the read of the second number
      ['fraction_demo', ['12\x03'], '>> 12^C', true], // Ctrl-C at the read
      ['fraction_demo', ['2 3\r', 'x'], 'is: 1/6\nx', false], // keys at the final sleep
      ['fraction_demo', ['2 3\r', 'x\x03'], 'is: 1/6\nx^C', true], // Ctrl-C at the final sleep
      ['picture_demo', ['x'], 'continue . . . \n', false], // the end
    ];
    for (const [name, typed, ending, stopped] of cases) {
      const where = `${name} ${JSON.stringify(typed)}`;
      const { stepping } = newStepping(name);
      for (const keys of typed) {
        await stepping.go({ step: Infinity });
        await stepping.receive(keys);
      }
      const state = await stepping.go({ step: Infinity });
      assert.notEqual(state.status, 'step', where);
      assert.equal(state.stopped, stopped, where);
      assert.ok(stepping.screen().endsWith(ending), `${where}: ${stepping.screen()}`);
      assert.equal(stepping.at.after, true, where);

      const copy = await reopened(stepping);
      assert.deepEqual(summary(copy.state), summary(state), where);
      assert.equal(copy.state.stopped, stopped, where);
      assert.equal(copy.state.forInput, state.forInput, where);
      assert.equal(copy.stepping.screen(), stepping.screen(), where);
      assert.equal(copy.stepping.waiting, stepping.waiting, where);
      // A step of the same run, before its line: the link pauses there.
      const early = await stepping.go({ step: state.steps });
      assert.equal(early.status, 'step', where);
      assert.deepEqual(summary((await reopened(stepping)).state), summary(early), where);
    }
  });

test('a step past a read with nothing to read waits there, and goes on to it once typed',
  async () => {
    const { stepping } = newStepping('fraction_demo');
    const wait = await stepping.go({ step: 20 });
    assert.equal(wait.status, 'waiting');
    assert.ok(wait.steps < 20);
    assert.equal(stepping.aim, 20);
    assert.equal(await stepping.receive('2147483647'), null); // half a line: it still waits
    const there = await stepping.receive(' 1\r');
    assert.equal(there.status, 'step');
    assert.equal(there.steps, 20);
    assert.equal(stepping.aim, null);
    // Back and forward across the read, nothing is aimed at any more.
    await stepping.go({ step: wait.steps });
    assert.equal((await stepping.forward()).steps, wait.steps + 1);
    // A step the run never reaches, whatever is typed: it stops short of it, aiming at nothing.
    const end = await stepping.go({ step: 999999999 });
    assert.equal(end.forInput, false);
    assert.equal(stepping.aim, null);
  });

test('moves that repeat coalesce to the latest; each begins once the state before it is drawn',
  async () => {
    const log = [];
    const { stepping } = newStepping('fraction_demo', {
      stepper: () => { log.push('run'); return Promise.resolve({ module, debugInfo }); },
      pace: () => { log.push('drawn'); return Promise.resolve(); },
    });
    await stepping.go({ step: 1 });
    log.length = 0;
    // A press, then its key held: the repeats asked for while the press is made become one move.
    const held = [stepping.forward(), stepping.repeat('forward'), stepping.repeat('forward'),
      stepping.repeat('forward'), stepping.forward()];
    const steps = (await Promise.all(held)).map((state) => state?.steps ?? null);
    assert.deepEqual(steps, [2, 3, null, null, 4]);
    assert.deepEqual(log, ['drawn', 'run', 'drawn', 'run', 'drawn', 'run']);
    // The slider's moves: only the latest is made, and its promise gives the state.
    const slid = await Promise.all([stepping.repeat('to', 9), stepping.repeat('to', 6),
      stepping.repeat('to', 7)]);
    assert.deepEqual(slid.map((state) => state?.steps ?? null), [7, null, null]);
    assert.equal(stepping.state.steps, 7);
  });

test('the buffer note writes control characters as C++ escapes, so that each shows', async () => {
  const cases = [
    ['plain words: ', 'plain words: '],
    ['\t(Use a space', '\\t(Use a space'],
    ['\0\x07\b\v\f\r\n', '\\0\\a\\b\\v\\f\\r\\n'],
    ['\x1b[2J\x7f', '\\x1b[2J\\x7f'],
    ['\u009b2J', '\\u009b2J'],
    ['a\\b', 'a\\\\b'],
    ['é ½', 'é ½'],
  ];
  for (const [text, shown] of cases) assert.equal(escapeText(text), shown, JSON.stringify(text));
  // fraction_demo's prompt begins a line with a tab, which waits in the buffer a step.
  const { stepping } = newStepping('fraction_demo');
  let state = await stepping.go({ step: 1 });
  while (state.status === 'step' && state.buffered.length === 0) state = await stepping.forward();
  assert.equal(escapeText(text(state.buffered)), '\\t');
});
