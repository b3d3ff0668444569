// The step view under Node.js, fed the states of recorded stepped runs (fixtures/): the step and
// how far the run is known, the buttons that can move from there, the call stack, each frame's
// variables with what differs from the state shown before (forward: changed since; back: what
// it was there), what the program wrote since, the stream's buffer, the link to the picture,
// and nothing stepped once the run ends.
//
//     node tests/web/page/step_view.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { StepView } from '../../../web/page/step_view.js';
import { freshDocument } from './fake_dom.mjs';
import { fixture, runFor } from './fixtures.mjs';

const IDS = ['step-forward', 'step-over', 'step-out', 'step-back', 'step-slider', 'step-count',
  'step-said', 'call-stack', 'variables', 'stream-buffer'];

function stepView() {
  const document = freshDocument();
  const [section] = document.add(['section', {}, ...IDS.map((id) => [
    id.startsWith('step-') && !['step-count', 'step-said', 'step-slider'].includes(id)
      ? 'button' : 'div', { id }])]);
  const moves = [];
  const pictures = [];
  const view = new StepView({ section, move: (how, options) => moves.push([how, options]),
    toPicture: () => pictures.push('picture') });
  const byId = (id) => section.querySelector(`#${id}`);
  const enabled = () => ['forward', 'over', 'out', 'back']
    .filter((how) => !byId(`step-${how}`).disabled);
  /** Each frame's rows: [name, type, value, what differs]. */
  const tables = () => byId('variables').querySelectorAll('table').map((table) => [
    table.querySelector('caption').textContent,
    table.querySelectorAll('tr').slice(1).map((row) => row.childNodes.map((cell) => cell
      .textContent)),
  ]);
  return { document, view, byId, enabled, tables, moves, pictures };
}

test('each state of a stepped run: its step, its moves, its stack and what changed', () => {
  const fraction = fixture('fraction_demo');
  const { view, byId, enabled, tables } = stepView();
  const run = runFor(view, 'fraction_demo', { stepped: true });
  run.play([['started']]);
  const said = [];
  for (const state of fraction.steps) {
    run.step(state);
    said.push([byId('step-count').textContent, enabled(), byId('step-said').textContent]);
  }
  const [first, second, third, intoAdd, over, back, end, backToThree] = said;
  assert.deepEqual(first, ['step 1 of 1 so far', ['forward', 'over'],
    'step 1 of 1 so far. main, line 53 of fraction_demo/Main.cpp.']);
  assert.deepEqual(second[1], ['forward', 'over', 'out', 'back']);
  // Forward: what changed since the step before, and what it was; and what was written since.
  assert.ok(third[2].startsWith('step 3 of 3 so far. main, line 54 of fraction_demo/Main.cpp.'
    + ' Changed since step 2: existing = {n = 1, d = 6} (was not initialised (8 bytes: '), third[2]);
  assert.equal(intoAdd[0], 'step 18 of 18 so far');
  assert.match(intoAdd[2], /; numerator = 2147483647 \(was not initialised \(4 bytes: [^)]*\)\); /);
  assert.ok(intoAdd[2].endsWith(' Wrote: “Enter two values that will be used for this fraction:'
    + ' (Use a space between the values.) >>”.'), intoAdd[2]);
  assert.equal(over[2], 'step 22 of 22 so far. Frac::add, line 29 of fraction_demo/Main.cpp.');
  assert.deepEqual(back.slice(0, 2), ['step 21 of 22 so far', ['forward', 'over', 'out', 'back']]);
  // The end: the whole run is known, what it wrote since is said, and no move goes on from it
  // but forward (which stays) and back.
  assert.deepEqual(end.slice(0, 2), ['step 39 of 39: fraction_demo waits, with nothing to read,'
    + ' until it is stopped.', ['forward', 'back']]);
  assert.match(end[2], / Wrote: “The summation of your fraction and an existing is: -5\/6\. /);
  // Back: what each variable was at the step the move came from.
  assert.match(backToThree[2], new RegExp(' Back from step 39, here: entered = not initialised'
    + ' \\(8 bytes: [^)]*\\) \\(\\{n = 2147483647, d = 1\\} at step 39\\); '));
  assert.equal(backToThree[0], 'step 3 of 39');
  assert.doesNotMatch(backToThree[2], /Wrote/, 'going back writes nothing');

  // The tables of the state shown last (step 3), against the end: a frame for each call.
  const shown = tables();
  assert.deepEqual(shown.map(([caption]) => caption), ['main, line 54 of fraction_demo/Main.cpp']);
  const [, rows] = shown[0];
  assert.ok(rows.every((row) => row.length === 4), JSON.stringify(rows));
  assert.ok(rows.some(([, , , differs]) => / at step 39, later$/.test(differs)),
    JSON.stringify(rows));
  assert.equal(byId('stream-buffer').textContent,
    "std::cout's buffer holds nothing that is not on the terminal.");

  run.play([['ended', 'Stepping ended.']]);
  assert.equal(byId('step-count').textContent, 'Not stepping.');
  assert.deepEqual(enabled(), ['forward']);
  assert.deepEqual(tables(), []);
});

test('a pointer to the picture\'s storage leads to the picture', () => {
  const picture = fixture('picture_demo');
  const { view, byId, pictures } = stepView();
  const run = runFor(view, 'picture_demo', { stepped: true });
  run.play([['started']]);
  const constructing = picture.steps.find(({ stack }) => stack[0]?.name === 'Picture::Picture');
  run.step(constructing);
  const links = byId('variables').querySelectorAll('button');
  assert.deepEqual(links.map((link) => link.textContent), ['see the picture']);
  links[0].click();
  assert.deepEqual(pictures, ['picture']);
});

test('the buttons and their keys ask for moves', () => {
  const { view, byId, moves, document } = stepView();
  const run = runFor(view, 'fraction_demo', { stepped: true });
  run.play([['started']]);
  run.step(fixture('fraction_demo').steps[1]);
  byId('step-back').click();
  byId('step-over').focus();
  byId('step-over').dispatchEvent({ type: 'keydown', key: 'f', repeat: true });
  byId('step-over').dispatchEvent({ type: 'keydown', key: 'x', repeat: false });
  assert.deepEqual(moves, [['back', { repeat: false }], ['forward', { repeat: true }]]);
  assert.equal(document.activeElement, byId('step-over'));
});
