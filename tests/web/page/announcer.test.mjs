// The announcer under Node.js, fed recorded runs (fixtures/): what a run writes, once, without
// control characters; the keys a link types, as echoed with each line end as "Enter"; a new
// run's log without the last one's; and the oldest entries let go past the most it keeps.
//
//     node tests/web/page/announcer.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Announcer } from '../../../web/page/announcer.js';
import { freshDocument } from './fake_dom.mjs';
import { fixture, runFor } from './fixtures.mjs';

function announcer() {
  const [region] = freshDocument().add(['div']);
  const entries = () => region.children.map((entry) => entry.textContent);
  return { view: new Announcer(region), entries };
}

test('a run\'s output and the keys its link types are said once, in order', () => {
  const { view, entries } = announcer();
  const fraction = fixture('fraction_demo');
  runFor(view, 'fraction_demo').play(fraction.run);
  const outputs = fraction.run.filter(([event]) => event === 'output')
    .map(([, text]) => text).filter((text) => text.trim());
  const typed = 'The link typed: 2147483647 1 Enter';
  assert.deepEqual(entries(), [...outputs.slice(0, 3), typed, ...outputs.slice(3)]);
  // The picture's run: a key, and no line end.
  const picture = fixture('picture_demo');
  runFor(view, 'picture_demo').play(picture.run);
  assert.deepEqual(entries(), ['12\n', '2073600\n', 'Press any key to continue . . . ',
    'The link typed: x']);
});

test('control characters and sequences are not said; the log keeps its latest entries', () => {
  const { view, entries } = announcer();
  const run = runFor(view, 'fraction_demo');
  run.play([['started'], ['output', '\x1b[1;31mred\x1b[0m\x07\n'], ['output', '\x1b[2J'],
    ['waiting', null, '\x03\x7f\x9b\r']]);
  assert.deepEqual(entries(), ['red\n', 'The link typed: ^C^?^[[ Enter']);
  for (let i = 0; i < 250; i += 1) run.play([['output', `line ${i}\n`]]);
  assert.equal(entries().length, 200);
  assert.equal(entries()[0], 'line 50\n');
  runFor(view, 'fraction_demo', { stepped: true }).play([['started']]);
  assert.deepEqual(entries(), []);
});
