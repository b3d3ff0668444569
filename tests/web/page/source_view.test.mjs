// The source view under Node.js, fed recorded runs (fixtures/): a run's list of writes, each
// leading to the line that put it into the stream and saying where the stream's buffer held it;
// the line it waits at, marked and said once the terminal has drawn, and let go as it ends; a
// stepped run's line at each step and the writes of the run so far, those after the step said
// so; and a wait's mark asked for before a step's, which the step's outlasts.
//
//     node tests/web/page/source_view.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { SourceView } from '../../../web/page/source_view.js';
import { freshDocument } from './fake_dom.mjs';
import { fixture, runFor } from './fixtures.mjs';

const fraction = fixture('fraction_demo');

/** A source view over the lines the fixture's places name, each with its code, and a drawn()
 * that holds each call until release(). */
function sourceView(recorded) {
  const document = freshDocument();
  const places = [...recorded.run.flatMap(([event, ...values]) => (event === 'waiting'
    ? [values[0]] : (values[1] ?? []).flatMap(({ put, out }) => [put, out]))),
  ...recorded.steps.map(({ place }) => place)].filter(Boolean);
  const lines = [...new Set(places.map(({ file, line }) => `${file}:${line}`))]
    .map((id) => ['li', { id: `${recorded.name}:${id}` }, `code of ${id}`]);
  const [box, note, writes, waits] = document.add(
    ['div', {}, ['div', { class: 'program-source', 'data-program': recorded.name }, ...lines]],
    ['p'], ['ol'], ['p'],
  );
  const held = [];
  const view = new SourceView({ box, note, writes, waits, exact: true,
    drawn: (then) => held.push(then) });
  const release = () => { while (held.length) held.shift()(); };
  const marked = () => box.querySelectorAll('[aria-current="step"]').map((line) => line.id);
  const listed = () => writes.querySelectorAll('button').map((button) => button.textContent);
  return { document, view, note, writes, waits, release, marked, listed };
}

test('a run: its writes by the lines that wrote them, the line it waits at, its end', () => {
  const { view, waits, release, marked, listed } = sourceView(fraction);
  const run = runFor(view, 'fraction_demo');
  const untilWait = fraction.run.findIndex(([event]) => event === 'waiting');
  run.play(fraction.run.slice(0, untilWait + 1));
  assert.deepEqual(marked(), [], 'marked before the terminal has drawn');
  release();
  assert.deepEqual(marked(), ['fraction_demo:fraction_demo/Main.cpp:64']);
  assert.equal(waits.textContent,
    'fraction_demo waits at line 64 of fraction_demo/Main.cpp: code of fraction_demo/Main.cpp:64');
  run.play(fraction.run.slice(untilWait + 1, -1));
  release();
  assert.deepEqual(marked(), ['fraction_demo:fraction_demo/wasi/wait.cpp:9']);
  // Blank pieces are not listed; a piece the buffer held says where it went out, and why.
  assert.deepEqual(listed().slice(0, 4), [
    '“Enter two values that will be used for this fraction:”,'
      + ' line 56 of fraction_demo/Main.cpp',
    '“(Use a space between the values.)”, line 57 of fraction_demo/Main.cpp',
    '“>>”, line 57 of fraction_demo/Main.cpp',
    '“The summation of your fraction and an existing is:”, line 67 of fraction_demo/Main.cpp;'
      + ' held in the stream\'s buffer, it was written out at line 29 of fraction_demo/Main.cpp,'
      + ' when a line ended',
  ]);
  assert.equal(listed().length, 10);
  run.play(fraction.run.slice(-1));
  release();
  assert.deepEqual(marked(), [], 'marked after the end');
  assert.equal(waits.textContent, '');
});

test('a write leads to the line that put it into the stream', () => {
  const { view, writes, document } = sourceView(fraction);
  runFor(view, 'fraction_demo').play(fraction.run);
  const held = writes.querySelectorAll('button')[3];
  held.click();
  const written = document.body.querySelectorAll('li.written').map((line) => line.id);
  assert.deepEqual(written, ['fraction_demo:fraction_demo/Main.cpp:67']);
});

test('a stepped run: the line of each step, and the writes of the run so far', () => {
  const { view, note, waits, marked, listed } = sourceView(fraction);
  const run = runFor(view, 'fraction_demo', { stepped: true });
  run.play([['started']]);
  assert.match(note.textContent, /The line the stepped run runs next is marked/);
  for (const state of fraction.steps) {
    run.step(state);
    const { file, line } = state.place;
    assert.deepEqual(marked(), [`fraction_demo:${file}:${line}`], `step ${state.steps}`);
    assert.equal(waits.textContent, '', 'a step is said by the step view');
    const later = listed().filter((text) => text.endsWith(' (not written yet at this step)'));
    assert.equal(later.length, state.writes.filter(({ made, text }) => !made && text.trim())
      .length, `step ${state.steps}`);
  }
  // Back at step 3 after the end: the whole run's writes, none of them made yet.
  assert.equal(listed().length, 10);
  assert.ok(listed().every((text) => text.endsWith(' (not written yet at this step)')));
  run.play([['ended', 'Stepping ended.']]);
  assert.match(note.textContent, /While it waits, the line it waits at is marked/);
});

test('a wait\'s mark asked for before a step\'s mark does not replace it', () => {
  const { view, release, marked } = sourceView(fraction);
  const run = runFor(view, 'fraction_demo');
  const untilWait = fraction.run.findIndex(([event]) => event === 'waiting');
  run.play(fraction.run.slice(0, untilWait + 1));
  run.play([['ended', 'fraction_demo was stopped.']]);
  view.dispose?.();
  const stepped = runFor(view, 'fraction_demo', { stepped: true });
  stepped.play([['started']]);
  const [state] = fraction.steps;
  stepped.step(state);
  release(); // the wait's mark and the end's, asked for before the step
  assert.deepEqual(marked(), [`fraction_demo:${state.place.file}:${state.place.line}`]);
});
