// Stepping through a run in a real browser, as a learner does: fraction_demo with 2147483647 and
// 1 into wrapping_mul and back out, picture_demo into clamp_channel and set_pixel, the terminal
// and the picture at an earlier step, a step's link, the keyboard alone, each step said once,
// and no accessibility violation while stepping (axe-core).
//
//     node tests/web/browser/stepping.test.mjs ENGINE PAGE [SCREENSHOT]
//
// ENGINE: chromium, firefox, webkit. SCREENSHOT: where to leave a picture of a stepped run.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { SCREEN, launch, sleep } from './browsers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [engine, pagePath, screenshot] = process.argv.slice(2);
const pageUrl = pathToFileURL(pagePath).href;
const axe = readFileSync(join(here, '../../../node_modules/axe-core/axe.min.js'), 'utf8');

let browser;

// What the page shows of the stepped run: the position, the call stack, each frame's variables
// (name: value), the line marked, the terminal's lines, the stream's buffer, the picture in
// words, how many times a step was said, and what was said last.
const SHOWN = `(() => {
  const text = (id) => document.getElementById(id).textContent;
  const frames = [...document.querySelectorAll('#variables table')].map((table) => ({
    frame: table.caption.textContent,
    values: Object.fromEntries([...table.tBodies[0].rows].filter((row) => row.cells.length > 1)
      .map((row) => [row.cells[0].textContent, row.cells[2].textContent])),
    changed: [...table.tBodies[0].rows].filter((row) => row.classList.contains('changed'))
      .map((row) => row.cells[0].textContent),
  }));
  return {
    count: text('step-count'),
    stack: [...document.querySelectorAll('#call-stack li')].map((item) => item.textContent),
    frames,
    marked: [...document.querySelectorAll('.source-files [aria-current="step"]')]
      .map((line) => line.id),
    screen: ${SCREEN},
    buffer: text('stream-buffer'),
    picture: text('picture-description'),
    said: window.said,
    saying: text('step-said'),
    status: text('status'),
    focused: document.activeElement.id || document.activeElement.tagName,
  };
})()`;

/** Counts what the step's live region says from now on. */
const watchSaid = () => browser.evaluate(`(() => {
  window.said = 0;
  window.saidSeen?.disconnect();
  window.saidSeen = new MutationObserver((records) => { window.said += records.length; });
  window.saidSeen.observe(document.getElementById('step-said'),
    { childList: true, characterData: true, subtree: true });
})()`);

/** What the page shows once it has drawn its next frame: the terminal draws its rows then. */
const shown = async () => {
  await browser.evaluate('new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))');
  const state = await browser.evaluate(SHOWN);
  return { ...state, screen: state.screen.map((line) => line.trimEnd()).filter(Boolean) };
};

/** Does something that moves the stepped run (a click, keys), waits until the step it reaches
 * is said, and returns what the page then shows; the step must be said once. */
async function moved(action) {
  const before = await browser.evaluate('window.said');
  await action();
  assert.ok(await browser.when(`window.said > ${before}`), 'no step was said');
  const state = await shown();
  assert.equal(state.said, before + 1, 'a step was said more than once');
  return state;
}

const click = (selector) => moved(() => browser.click(selector));

/** Moves with the button until what is shown holds; at most `most` moves. */
async function moveUntil(selector, holds, most = 40) {
  for (let i = 0; i < most; i += 1) {
    const state = await click(selector);
    if (holds(state)) return state;
  }
  return assert.fail(`${selector}: not reached in ${most} moves`);
}

/** The line the page marks is the innermost frame's, and only it. */
function assertMarkedAtTop(state, program) {
  const [, number, path] = /line (\d+) of (\S+)$/.exec(state.stack[0]);
  assert.deepEqual(state.marked, [`${program}:${path}:${number}`], 'the line marked');
}

async function noViolations(what) {
  const violations = await browser.evaluate(
    `axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a',
      'wcag21aa', 'wcag22aa', 'best-practice'] } })
      .then((r) => r.violations.map((v) => \`\${v.id}: \${v.help} (\${v.nodes.length})\`))`,
  );
  assert.deepEqual(violations, [], what);
}

/** Opens the page at an address, anew, with the step's live region watched from then on;
 * for a step's link, once it shows that step. */
async function openAt(fragment) {
  await browser.openAfresh(`${pageUrl}${fragment}`);
  if (fragment.includes('step=')) {
    assert.ok(await browser.when(
      "document.getElementById('step-count').textContent.startsWith('step ')",
    ), `${fragment} opened no step`);
  }
  await browser.evaluate(`(() => { ${axe}\n })()`);
  await watchSaid();
}

describe(`stepping in ${engine}`, () => {
  before(async () => {
    browser = await launch(engine);
    await browser.size(1800, 1400);
  });
  after(async () => {
    await browser.close();
    assert.deepEqual(browser.errors, [], 'errors');
  });

  test('fraction_demo: into wrapping_mul with 2147483647 and 6, back, out, and its link',
    async () => {
      await openAt('#fraction_demo');
      await browser.screenWhen((lines) => lines.some((line) => line.startsWith('>>')));
      // Step forward stops the run and starts it again, paused at the first line of main.
      let state = await click('#step-forward');
      assert.equal(state.count, 'step 1 of 1 so far');
      assert.match(state.stack[0], /^main, line \d+ of fraction_demo\/Main\.cpp$/);
      assertMarkedAtTop(state, 'fraction_demo');
      assert.match(state.frames[0].values.numerator, /^not initialised \(4 bytes: /);
      assert.deepEqual(state.screen, [], 'nothing written before the first line');

      state = await moveUntil('#step-forward', (s) => /waits for input/.test(s.count));
      assert.match(state.screen.at(-1), /^>>/);
      await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
      await browser.type('2147483647 1');
      state = await moved(() => browser.type('\r'));
      assert.equal(state.frames[0].values.numerator, '2147483647');
      const read = state;

      // Frac::add's wrapping_mul(p, d): 2147483647 × 6, which wraps.
      state = await moveUntil('#step-forward', (s) => s.stack[0].startsWith('wrapping_mul')
        && s.frames[0].values.a === '2147483647');
      assertMarkedAtTop(state, 'fraction_demo');
      const [inner, caller] = state.frames;
      assert.deepEqual([inner.values.a, inner.values.b], ['2147483647', '6']);
      assert.match(caller.frame, /^Frac::add/);
      assert.match(caller.values.this, /-> \{n = 1, d = 6\}$/);
      // The sum's words wait in std::cout's buffer, not yet on the terminal.
      assert.match(state.buffer, /“The summation of your fraction and an existing is: ”/);
      assert.deepEqual(state.frames.at(-1).changed, [], 'nothing changed in main');
      assert.ok(state.screen.at(-1).endsWith('>> 2147483647 1'), state.screen.join('\n'));
      await noViolations('stepping fraction_demo, in wrapping_mul');
      if (screenshot) await browser.screenshot(screenshot);

      // One step on, then back: the same state again, exactly.
      const at = state;
      await click('#step-forward');
      state = await click('#step-back');
      for (const what of ['stack', 'frames', 'marked', 'screen', 'buffer']) {
        assert.deepEqual(state[what], at[what], what);
      }
      const step = Number(/^step (\d+)/.exec(state.count)[1]);

      // Back across the read: what differs is said as what it was at the later step.
      const readStep = Number(/^step (\d+)/.exec(read.count)[1]);
      state = await moved(() => browser.evaluate(`(() => {
        const slider = document.getElementById('step-slider');
        slider.value = ${readStep - 1};
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      })()`));
      assert.notEqual(state.frames[0].values.numerator, '2147483647');
      assert.ok(state.frames[0].changed.includes('numerator'), JSON.stringify(state.frames[0]));
      assert.match(state.saying, new RegExp(`Back from step ${step}, here: .*numerator = `
        + `[^;]* \\(2147483647 at step ${step}\\)`));
      assert.doesNotMatch(state.saying, /Changed/);
      await moved(() => browser.evaluate(`(() => {
        const slider = document.getElementById('step-slider');
        slider.value = ${step};
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      })()`));

      // Out of wrapping_mul, to the line of Frac::add that called it.
      const out = await click('#step-out');
      assert.match(out.stack[0], /^Frac::add/);
      assert.equal(out.stack.length, at.stack.length - 1);

      // Back at the step, its link opens that moment of that run.
      await moved(() => browser.evaluate(`(() => {
        const slider = document.getElementById('step-slider');
        slider.value = ${step};
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      })()`));
      await browser.click('#link');
      const link = await browser.evaluate("document.getElementById('run-address').value");
      assert.ok(link.endsWith(`#fraction_demo?input=2147483647%201%0D&step=${step}`), link);
      await openAt(link.slice(link.indexOf('#')));
      state = await shown();
      assert.equal(state.count, `step ${step} of ${step} so far`);
      for (const what of ['stack', 'frames', 'marked', 'screen', 'buffer']) {
        assert.deepEqual(state[what], at[what], `the link's ${what}`);
      }
    });

  test('picture_demo: into set_pixel and clamp_channel, the picture painted pixel by pixel, '
    + 'and the terminal and the picture at an earlier step', async () => {
    await openAt('#picture_demo?step=1');
    let state = await shown();
    assert.equal(state.count, 'step 1 of 1 so far');
    // Over the line that constructs the picture (172,800 pixels), and over the sizes' line.
    await click('#step-over');
    state = await click('#step-over');
    assert.deepEqual(state.screen, ['12', '2073600']);
    assert.match(state.saying, /Wrote: “12 2073600”\.$/); // the terminal is not read out
    assert.match(state.picture, /all white\.$/);
    const early = state;

    state = await moveUntil('#step-forward', (s) => s.stack[0].startsWith('clamp_channel'));
    assertMarkedAtTop(state, 'picture_demo');
    assert.match(state.frames[1].frame, /^Pixel::set_pixel/);
    assert.ok('value' in state.frames[0].values, 'clamp_channel has its value');
    assert.ok('red_value' in state.frames[1].values, 'set_pixel has its red_value');
    await noViolations('stepping picture_demo, in clamp_channel');

    // Back in set_pixel, the next line: red has taken the clamped value, marked as changed.
    await click('#step-out');
    state = await click('#step-over');
    assert.match(state.stack[0], /^Pixel::set_pixel/);
    assert.ok(state.frames[0].changed.includes('this'), JSON.stringify(state.frames[0]));
    const painting = await moveUntil('#step-over',
      (s) => s.stack[0].startsWith('fill_square') && !/all white/.test(s.picture));
    assert.match(painting.picture, /white except a 1 by 1 square of /);

    // An earlier step: the terminal and the picture as they were then.
    state = await moved(() => browser.evaluate(`(() => {
      const slider = document.getElementById('step-slider');
      slider.value = ${Number(/^step (\d+)/.exec(early.count)[1])};
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    })()`));
    assert.deepEqual([state.screen, state.picture], [early.screen, early.picture]);
    state = await moved(() => browser.evaluate(`(() => {
      const slider = document.getElementById('step-slider');
      slider.value = 1;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    })()`));
    assert.deepEqual(state.screen, [], 'nothing written at step 1');
  });

  test('by keyboard alone: the keys beside the buttons, the slider, focus kept', async () => {
    await openAt('#fraction_demo?step=3');
    await browser.evaluate("document.getElementById('step-forward').focus()");
    let state = await moved(() => browser.type('f'));
    assert.equal(state.count, 'step 4 of 4 so far');
    state = await moved(() => browser.type('\r')); // the focused button itself
    assert.equal(state.count, 'step 5 of 5 so far');
    state = await moved(() => browser.type('b'));
    assert.equal(state.count, 'step 4 of 5 so far');
    assert.equal(await browser.evaluate('document.activeElement.id'), 'step-forward');
    await browser.evaluate("document.getElementById('step-slider').focus()");
    state = await moved(() => browser.type('\x1b[C'));
    assert.equal(state.count, 'step 5 of 5 so far');
    assert.equal(await browser.evaluate('document.activeElement.id'), 'step-slider');
    // Each key said its step once; in the terminal, away from a read, keys go nowhere, and the
    // status line says so.
    await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
    await browser.type('b');
    await sleep(500);
    state = await shown();
    assert.equal(state.count, 'step 5 of 5 so far');
    assert.match(state.status, /^The keys typed went nowhere: fraction_demo is paused at step 5/);
    // F2 in the terminal leads to the stepping controls.
    await browser.type('\x1bOQ');
    assert.equal(await browser.evaluate('document.activeElement.id'), 'step-forward');
  });

  test('focus stays on a usable control when the button in use can no longer be used',
    async () => {
      await openAt('#fraction_demo?step=2');
      await browser.evaluate("document.getElementById('step-back').focus()");
      let state = await moved(() => browser.type('b'));
      assert.equal(state.count, 'step 1 of 2 so far');
      assert.equal(state.focused, 'step-forward', 'focus after Step back at step 1');
      state = await moved(() => browser.type('f')); // the keys still work
      assert.equal(state.count, 'step 2 of 2 so far');
      // Step over into the read, where the run waits: Step over can no longer be used.
      await moved(() => browser.evaluate(`(() => {
        const slider = document.getElementById('step-slider');
        slider.value = 1;
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      })()`));
      await browser.evaluate("document.getElementById('step-over').focus()");
      for (let i = 0; i < 40 && !/waits for input/.test(state.count); i += 1) {
        state = await moved(() => browser.type('o'));
      }
      assert.match(state.count, /waits for input/);
      assert.equal(state.focused, 'step-forward', 'focus after Step over reached the read');
    });

  test('a step link over a running program opens its own run', async () => {
    await openAt('#fraction_demo');
    await browser.screenWhen((lines) => lines.some((line) => line.startsWith('>>')));
    await browser.type('5 5');
    await browser.evaluate(`(() => {
      location.hash = '#fraction_demo?input=2147483647%201%0D&step=20';
    })()`);
    assert.ok(await browser.when(
      "document.getElementById('step-count').textContent.startsWith('step 20 ')",
    ), 'the link\'s step');
    const state = await shown();
    assert.equal(state.count, 'step 20 of 20 so far');
    assert.equal(state.frames.at(-1).values.numerator, '2147483647');
    assert.ok(state.screen.includes('>> 2147483647 1'), state.screen.join('\n'));
  });

  test('a step past the read waits there, and a run link at the wait holds its half-typed line',
    async () => {
      await openAt('#fraction_demo?step=20');
      let state = await shown();
      assert.equal(state.count, 'step 9 of 9 so far: fraction_demo waits for input: type a line '
        + 'in the terminal, and the run goes on to step 20.');
      assert.match(state.status, /fraction_demo waits for input at step 9, short of step 20/);
      await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
      await browser.type('2147483647');
      await browser.click('#link');
      const link = await browser.evaluate("document.getElementById('run-address').value");
      assert.ok(link.endsWith('#fraction_demo?input=2147483647&after=9'), link);
      const waiting = await shown();
      // The rest of the line: the run goes on to the step the address asked for.
      await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
      state = await moved(() => browser.type(' 1\r'));
      assert.equal(state.count, 'step 20 of 20 so far');

      await openAt(link.slice(link.indexOf('#')));
      state = await shown();
      for (const what of ['stack', 'frames', 'marked', 'screen', 'buffer']) {
        assert.deepEqual(state[what], waiting[what], `the link's ${what}`);
      }
      assert.equal(state.count, 'step 9 of 9 so far: fraction_demo waits for input: type a line '
        + 'in the terminal.');
      assert.equal(state.screen.at(-1), '>> 2147483647');
      await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
      state = await moved(() => browser.type(' 1\r'));
      assert.equal(state.count, 'step 10 of 10 so far');
      assert.equal(state.frames.at(-1).values.numerator, '2147483647');
    });
});
