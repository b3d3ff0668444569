// The page's layout and the picture's readout in a real browser. While a run is stepped, from
// 1024 px wide, the marked line, the call stack and the variables are in view together with the
// controls at every step shown, for both programs, and the page does not scroll between steps;
// long lines are read whole; type names and numbers stay whole; the slider keeps its width whatever the
// position beside it says; a program without a picture leaves no picture box. And the readout
// names the pixel under a real pointer at whole positions across a row of the picture, where a
// whole position is on the edge between two pixels, drawn 1:1 and larger and smaller.
//
//     node tests/web/browser/layout.test.mjs ENGINE PAGE [SCREENSHOTS]
//
// ENGINE: chromium, firefox, webkit. SCREENSHOTS: a folder for layout-ENGINE-WIDTH.png, a
// stepped run at each width.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { launch, sleep } from './browsers.mjs';

const [engine, pagePath, screenshots] = process.argv.slice(2);
const pageUrl = pathToFileURL(pagePath).href;

let browser;

// What of the stepping is not in view, in words: the marked line (within the source's box too),
// the controls, the call stack, and the variables with their first frame's caption, and the
// first line at least of its first variable (a value may be long), within the region's box
// too; and where the page is scrolled to.
const OUT_OF_VIEW = `(() => {
  const out = [];
  const { clientWidth, clientHeight } = document.documentElement;
  const edges = (element) => {
    const box = element.getBoundingClientRect();
    return [box.left, box.top, box.right, box.bottom].map(Math.round).join(', ');
  };
  const within = (what, element, frame, lineHigh = false) => {
    const box = element.getBoundingClientRect();
    const { left, top, right, bottom } = frame ? frame.getBoundingClientRect()
      : { left: 0, top: 0, right: clientWidth, bottom: clientHeight };
    const end = lineHigh ? box.top + 24 : box.bottom;
    if (box.width === 0 || box.left < left - 0.5 || box.top < top - 0.5
      || box.right > right + 0.5 || end > bottom + 0.5) {
      out.push(\`\${what} (\${edges(element)})\${frame ? \` outside (\${edges(frame)})\` : ''}\`);
    }
  };
  const marked = document.querySelectorAll('.source-files [aria-current="step"]');
  if (marked.length !== 1) out.push(\`\${marked.length} lines marked\`);
  else {
    within('the marked line', marked[0]);
    within('the marked line', marked[0], document.getElementById('source-files'));
  }
  for (const id of ['step-forward', 'step-over', 'step-out', 'step-back', 'step-slider',
    'step-count', 'call-stack', 'variables']) {
    within(id, document.getElementById(id));
  }
  const variables = document.getElementById('variables');
  const table = variables.querySelector('table');
  if (!table) out.push('no variables');
  else {
    within('the first frame', table.caption);
    within('the first frame', table.caption, variables);
    const first = table.tBodies[table.tBodies.length - 1].rows[0];
    if (first) {
      within('its first variable', first, null, true);
      within('its first variable', first, variables, true);
    }
  }
  return { out, scrolled: window.scrollY };
})()`;

/** Counts what the step's live region says from now on. */
const watchSaid = () => browser.evaluate(`(() => {
  window.said = 0;
  window.saidSeen?.disconnect();
  window.saidSeen = new MutationObserver(() => { window.said += 1; });
  window.saidSeen.observe(document.getElementById('step-said'),
    { childList: true, characterData: true, subtree: true });
})()`);

const count = () => browser.evaluate("document.getElementById('step-count').textContent");

/** Opens a step's link afresh and waits until its step is shown. */
async function openStep(fragment) {
  await browser.openAfresh(`${pageUrl}${fragment}`);
  assert.ok(await browser.when(
    "document.getElementById('step-count').textContent.startsWith('step ')",
  ), `${fragment} opened no step`);
  await browser.evaluate('new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))');
  await watchSaid();
}

/** Clicks a step button and waits until the step it reaches is said and drawn. */
async function click(id) {
  const before = await browser.evaluate('window.said');
  await browser.click(`#${id}`);
  assert.ok(await browser.when(`window.said > ${before}`), `${id}: no step was said`);
  await browser.evaluate('new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))');
}

/** Asserts that the stepping is in view, the page where it was at the first step checked. */
async function assertInView(where, state) {
  const { out, scrolled } = await browser.evaluate(OUT_OF_VIEW);
  const at = `${where}, ${await count()}`;
  assert.deepEqual(out, [], `out of view at ${at}`);
  state.scrolled ??= scrolled;
  assert.equal(scrolled, state.scrolled, `the page scrolled at ${at}`);
}

/** Steps forward, checking the layout at each step, until the run waits (Step over is
 * disabled), in at most `most` steps. */
async function walkToWait(where, state, most = 80) {
  for (let i = 0; i < most; i += 1) {
    await click('step-forward');
    await assertInView(where, state);
    if (await browser.evaluate("document.getElementById('step-over').disabled")) return;
  }
  assert.fail(`${where}: no wait in ${most} steps`);
}

// The widths, each with a screen's height; the smallest is the one that must fit.
const SCREENS = [[1024, 768], [1440, 900], [1920, 1080]];

describe(`the page's layout and the picture's readout in ${engine}`, () => {
  before(async () => { browser = await launch(engine); });
  after(async () => {
    await browser.close();
    assert.deepEqual(browser.errors, [], 'errors');
  });

  test('stepped, the marked line, the call stack and the variables are in view with the '
    + 'controls at every step, for both programs, at each width', async () => {
    for (const [width, height] of SCREENS) {
      await browser.size(width, height);
      const where = (program) => `${program} at ${width}×${height}`;

      // fraction_demo, every step of a run into wrapping_mul and on to its final wait.
      let state = {};
      await openStep('#fraction_demo?input=2147483647%201%0D&step=1');
      await assertInView(where('fraction_demo'), state);
      await walkToWait(where('fraction_demo'), state);
      if (screenshots) {
        await click('step-back');
        await click('step-back');
        await browser.screenshot(join(screenshots, `layout-${engine}-${width}.png`));
      }
      assert.equal(await browser.evaluate(
        "document.getElementById('picture-section').hidden",
      ), true, 'a picture box under fraction_demo');

      // picture_demo: its first steps, into the pixels' constructors, over them into the
      // painting, down to clamp_channel; and its wait for the key, its read and its end.
      state = {};
      await openStep('#picture_demo?step=1');
      await assertInView(where('picture_demo'), state);
      for (let i = 0; i < 12; i += 1) {
        await click('step-forward');
        await assertInView(where('picture_demo'), state);
      }
      await openStep('#picture_demo?step=1');
      await click('step-over');
      await click('step-over');
      state = {};
      await assertInView(where('picture_demo'), state);
      for (let i = 0; i < 40; i += 1) {
        await click('step-forward');
        await assertInView(where('picture_demo'), state);
        const stack = await browser.evaluate("document.getElementById('call-stack').textContent");
        if (stack.startsWith('clamp_channel')) break;
      }
      for (const fragment of ['#picture_demo?step=188779', '#picture_demo?input=x&step=188785']) {
        await openStep(fragment);
        await assertInView(`${where('picture_demo')} (${fragment})`, {});
      }
    }
  });

  test('long lines are read whole, types and numbers stay whole, and the slider keeps its width',
    async () => {
      await browser.size(1500, 900);
      await openStep('#fraction_demo?input=2147483647%201%0D&step=20');
      // No line of the source reaches beyond its box: each wraps within it.
      const cut = await browser.evaluate(`[...document.querySelectorAll('.source-file li')]
        .filter((line) => !line.closest('[hidden]') && line.scrollWidth > line.clientWidth)
        .map((line) => line.id)`);
      assert.deepEqual(cut, [], 'lines cut off');
      assert.equal(await browser.evaluate(
        "(() => { const box = document.getElementById('source-files');"
        + ' return box.scrollWidth <= box.clientWidth; })()',
      ), true, 'the source box scrolls sideways');

      // Each type and each value on as many lines as it has words, at most: a number such as
      // 2147483647 is never split over two lines.
      const slider = "(() => { const box = document.getElementById('step-slider')"
        + '.getBoundingClientRect(); return [box.left, box.width]; })()';
      const widths = [];
      for (const screen of [[1500, 900], [1024, 768], [360, 740]]) {
        await browser.size(...screen);
        await browser.evaluate('new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))');
        const broken = await browser.evaluate(`[...document.querySelectorAll(
          '#variables td:nth-child(2), #variables td:nth-child(3)')].filter((cell) => {
            const range = document.createRange();
            range.selectNodeContents(cell);
            const lines = new Set([...range.getClientRects()].map((box) => Math.round(box.top)));
            return lines.size > cell.textContent.split(' ').length;
          }).map((cell) => cell.textContent)`);
        assert.deepEqual(broken, [], `types or values broken within a word at ${screen.join('×')}`);
        widths.push([screen, await browser.evaluate(slider)]);
      }

      // The slider is where it was, as wide, at a step, at a wait and at the end (a short
      // position and longer ones).
      for (const [screen] of widths) {
        await browser.size(...screen);
        const seen = [];
        for (const fragment of ['#fraction_demo?input=2%203%0D&step=3',
          '#fraction_demo?input=2%203%0D&step=200', '#picture_demo?input=x&step=188785']) {
          await openStep(fragment);
          seen.push([await count(), await browser.evaluate(slider)]);
        }
        for (const [position, box] of seen) {
          assert.deepEqual(box, seen[0][1], `the slider at ${position}, ${screen.join('×')}`);
        }
      }
    });

  test('the readout names the pixel under the pointer at whole positions across a row',
    async () => {
      await browser.size(1200, 800);
      await browser.openAfresh(`${pageUrl}#picture_demo`);
      assert.ok(await browser.when("document.getElementById('picture-description').textContent"
        + ".startsWith('720 by 240 pixels, white except')"), 'no picture');
      // The canvas at a whole position, inside a 1 px border: its pixels start at 41, 41.
      const LEFT = 41;
      const readout = "document.getElementById('picture-readout').textContent.split(':')[0]";
      // The pixel a whole position lies in, by integers alone.
      const pixelOf = (position, size, count) => {
        const scaled = (position - LEFT) * count;
        return (scaled - (scaled % size)) / size;
      };
      // Drawn 1:1, at two thirds and at one and a half times the size: the positions from the
      // picture's first pixel on and up to its last (every whole position there lies on an edge
      // at 1:1, every second one at two thirds, every third at one and a half), across a row
      // and down a column.
      const layouts = [['1:1', 1], ['two thirds of the size', 2 / 3], ['one and a half times', 1.5]];
      for (const [layout, scale] of layouts) {
        const width = 720 * scale;
        const height = 240 * scale;
        await browser.evaluate(`(() => {
          const canvas = document.getElementById('picture');
          Object.assign(canvas.parentElement.style, { position: 'fixed', left: '40px',
            top: '40px', zIndex: 10 });
          Object.assign(canvas.style, { width: '${width}px', height: '${height}px',
            maxWidth: 'none', borderWidth: '1px', padding: '0' });
          // (Firefox finds what is under the pointer in the frame last painted.)
          return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
        })()`);
        const across = [...Array(100).keys(), ...Array.from({ length: 40 }, (_, i) => width - 40 + i)]
          .map((x) => [LEFT + x, LEFT + Math.floor(height / 2)]);
        const down = [...Array(height).keys()].filter((y) => y % 3 === 0 || y > height - 8)
          .map((y) => [LEFT + 7, LEFT + y]);
        for (const [x, y] of [...across, ...down]) {
          await browser.pointTo(x, y);
          // (The pointer's event may come a moment after the move.)
          const wanted = `image[${pixelOf(x, width, 720)}][${pixelOf(y, height, 240)}]`;
          let told = '';
          for (let tries = 0; tries < 40 && told !== wanted; tries += 1) {
            if (tries) await sleep(25);
            told = await browser.evaluate(readout);
          }
          assert.equal(told, wanted, `${layout}: the pointer at (${x}, ${y})`);
        }
      }
    });
});
