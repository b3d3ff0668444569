// The page's controls under Node.js, following recorded runs (fixtures/) of both kinds: Stop
// and the link enabled while a run has the page; the status line for a run and how it ended;
// focus back on the program's button after an end, unless another run takes its place; the
// layout for stepping, kept while one stepped run takes another's place; and the run's link,
// of the keys typed by wait and where a stepped run stands.
//
//     node tests/web/page/controls.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Controls } from '../../../web/page/controls.js';
import { freshDocument } from './fake_dom.mjs';
import { fixture, runFor } from './fixtures.mjs';

const fraction = fixture('fraction_demo');

/** The controls, with a session that says whether a run takes the ended one's place, and the
 * link it gives. */
function controls() {
  const document = freshDocument();
  const [stop, link, linkBox, address, terminalBox, workspace, start] = document.add(
    ['button', { id: 'stop' }], ['button', { id: 'link' }], ['div', { hidden: true }],
    ['input'], ['div', {}, ['textarea']], ['div'], ['button', { id: 'start-fraction_demo' }],
  );
  stop.disabled = true;
  link.disabled = true;
  const replaced = [];
  globalThis.window = {
    location: { href: 'file:///page.html#picture_demo' },
    history: { replaceState: (state, title, href) => replaced.push(href) },
    matchMedia: () => ({ matches: false }),
  };
  const session = { running: false, replaced: false, interrupted: 0,
    link: { name: 'fraction_demo', byWait: ['2147483647 1\r'], at: null },
    interrupt() { this.interrupted += 1; } };
  const status = [];
  const layout = [];
  const terminal = { cols: 80, resize: (cols, rows) => layout.push(['resize', cols, rows]) };
  const fit = { fit: () => layout.push(['fit']) };
  const view = new Controls({ session, say: (text) => status.push(text), terminal, fit,
    startButton: () => start,
    elements: { stop, link, linkBox, address, terminal: terminalBox, workspace } });
  return { document, view, session, status, layout, replaced,
    elements: { stop, link, linkBox, address, terminalBox, start } };
}

test('a run: Stop and the link while it runs, how it ended, and focus after it', () => {
  const { document, view, session, status, elements } = controls();
  elements.terminalBox.firstElementChild.focus();
  const run = runFor(view, 'fraction_demo');
  run.play(fraction.run.slice(0, -1));
  assert.equal(elements.stop.disabled, false);
  assert.equal(elements.link.disabled, false);
  assert.deepEqual(status, ['fraction_demo is running.']);
  elements.stop.click();
  assert.equal(session.interrupted, 1, 'Stop stands for Ctrl-C');
  run.play(fraction.run.slice(-1));
  assert.equal(elements.stop.disabled, true);
  assert.equal(status.at(-1),
    'fraction_demo was stopped. Start it again, or the other program, with its button.');
  assert.equal(document.activeElement, elements.start, 'focus from the terminal to the button');

  // Another run takes its place: focus stays where it is.
  elements.terminalBox.firstElementChild.focus();
  session.replaced = true;
  runFor(view, 'fraction_demo').play(fraction.run);
  assert.equal(document.activeElement, elements.terminalBox.firstElementChild);
});

test('a stepped run: the layout for stepping, kept while another stepped run follows', () => {
  const { document, view, session, status, layout, elements } = controls();
  const first = runFor(view, 'fraction_demo', { stepped: true });
  first.play([['started']]);
  assert.equal(document.body.classList.contains('stepped'), true);
  assert.equal(elements.stop.disabled, false);
  assert.deepEqual(status, [], 'a stepped run says how it stands itself');
  session.replaced = true;
  first.play([['ended', 'Stepping ended.']]);
  assert.equal(document.body.classList.contains('stepped'), true);
  const second = runFor(view, 'fraction_demo', { stepped: true });
  second.play([['started']]);
  session.replaced = false;
  layout.length = 0;
  second.play([['ended', 'Stepping ended.']]);
  assert.equal(document.body.classList.contains('stepped'), false);
  assert.deepEqual(layout, [['resize', 80, 24], ['fit']], 'the terminal\'s own rows again');
  assert.equal(elements.stop.disabled, true);
});

test('the link of the run: its keys by wait, and where a stepped run stands', () => {
  const { document, view, session, status, replaced, elements } = controls();
  runFor(view, 'fraction_demo').play(fraction.run);
  status.length = 0;
  elements.link.click();
  assert.deepEqual(status, []);
  assert.equal(document.activeElement, elements.address);
  assert.equal(elements.address.value, 'file:///page.html#fraction_demo?input=2147483647%201%0D');
  assert.deepEqual(replaced, [elements.address.value]);
  assert.equal(elements.linkBox.hidden, false);
  session.link = { name: 'fraction_demo', byWait: [''], at: { step: 39, after: true } };
  elements.link.click();
  assert.equal(elements.address.value, 'file:///page.html#fraction_demo?after=39');
});
