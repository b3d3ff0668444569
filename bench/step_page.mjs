// Measures stepping through picture_demo's complete run in the page (the picture constructed,
// both squares painted, the key read): in each engine, the time of jumps between steps picked
// at random over the whole run, from the slider's move to the frame that shows the step's
// state (the step said, and the next frame drawn), and how much the memory of the browser's
// processes grows from the page at rest to its largest while stepping. Then Step forward's key
// held down in the painting of the squares, its repeats coming as a keyboard's do (every
// 33 ms, for 5 s): the longest the page went without drawing a frame, how many states it
// showed and how many of those it drew, and the memory at its largest meanwhile. Prints the
// goals beside the figures.
//
//     node bench/step_page.mjs PAGE [JUMPS [ENGINE ...]]
//
// ENGINE: chromium, firefox or webkit; all three by default. WebKit's browser needs an X
// display: without one, run the bench under xvfb-run -a.
import { pathToFileURL } from 'node:url';
import { launch, memoryOf, sleep } from '../tests/web/browser/browsers.mjs';

const JUMP_GOAL_MS = { chromium: 100, firefox: 100, webkit: 250 };
const MEMORY_GOAL_MIB = 150;

const [pagePath, jumpsText = '25', ...chosen] = process.argv.slice(2);
const engines = chosen.length ? chosen : ['chromium', 'firefox', 'webkit'];
const jumps = Number(jumpsText);
const pageUrl = pathToFileURL(pagePath).href;
// The whole run: its key typed at its wait, and a step beyond its last.
const WHOLE_RUN = '#picture_demo?input=x&step=999999999';
// A step in the painting of the first square, and how a key held there repeats.
const PAINTING = '#picture_demo?input=x&step=180000';
const HOLD_MS = 5000;
const REPEAT_MS = 33;

// Moves the slider to a step and resolves to the milliseconds until the step is said and the
// frame after it is drawn (a script for the page).
const jumpTo = (step) => `new Promise((resolve) => {
  const said = document.getElementById('step-said');
  const slider = document.getElementById('step-slider');
  const start = performance.now();
  const seen = new MutationObserver(() => {
    seen.disconnect();
    requestAnimationFrame(() => resolve(performance.now() - start));
  });
  seen.observe(said, { childList: true, characterData: true, subtree: true });
  slider.value = ${step};
  slider.dispatchEvent(new Event('input', { bubbles: true }));
})`;

// A pseudo-random sequence, the same in every run of the bench.
function* randomSteps(last) {
  let seed = 12345;
  for (;;) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    yield 1 + (seed % last);
  }
}

// Holds F on Step forward for HOLD_MS, its repeats every REPEAT_MS, and resolves once the page
// has shown the last state its moves reach: { presses, shown, drawn, longestFrame } (a script
// for the page). A state is drawn when a frame comes before the next is shown.
const holdF = `new Promise((resolve) => {
  const button = document.getElementById('step-forward');
  button.focus();
  let presses = 0;
  let shown = 0;
  let drawn = 0;
  let pending = false;
  let lastShown = performance.now();
  let longestFrame = 0;
  let last = performance.now();
  let holding = true;
  const frame = (now) => {
    longestFrame = Math.max(longestFrame, now - last);
    last = now;
    if (pending) drawn += 1;
    pending = false;
    if (holding || now - lastShown < 1000) requestAnimationFrame(frame);
    else resolve({ presses, shown, drawn, longestFrame });
  };
  requestAnimationFrame(frame);
  new MutationObserver(() => {
    shown += 1;
    pending = true;
    lastShown = performance.now();
  }).observe(document.getElementById('step-said'),
    { childList: true, characterData: true, subtree: true });
  const started = performance.now();
  const press = () => {
    button.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', bubbles: true,
      cancelable: true, repeat: presses > 0 }));
    presses += 1;
    if (performance.now() - started < ${HOLD_MS}) setTimeout(press, ${REPEAT_MS});
    else holding = false;
  };
  press();
})`;

/** The memory of the browser's processes at its largest until the promise settles. */
async function mostWhile(browser, promise, most) {
  let settled = false;
  promise.finally(() => { settled = true; });
  while (!settled) {
    most = Math.max(most, memoryOf(browser.pid()));
    await sleep(50);
  }
  return { result: await promise, most };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (bytes) => (bytes / 1048576).toFixed(0);

/** Opens the page in a fresh browser of the engine, lets it settle, and runs measure(browser,
 * atRest) with the memory of the page at rest. */
async function withFreshPage(engine, measure) {
  const browser = await launch(engine);
  try {
    await browser.open(pageUrl);
    await sleep(2000);
    await measure(browser, memoryOf(browser.pid()));
  } finally {
    await browser.close();
  }
}

for (const engine of engines) {
  await withFreshPage(engine, async (browser, atRest) => {
    await browser.evaluate(`(() => { location.hash = ${JSON.stringify(WHOLE_RUN)}; })()`);
    await browser.when("/ended/.test(document.getElementById('step-count').textContent)");
    const last = Number(await browser.evaluate(
      "document.getElementById('step-slider').max",
    ));
    let most = memoryOf(browser.pid());
    const times = [];
    const steps = randomSteps(last);
    for (let i = 0; i < jumps; i += 1) {
      times.push(await browser.evaluate(jumpTo(steps.next().value)));
      most = Math.max(most, memoryOf(browser.pid()));
    }
    const sorted = [...times].sort((a, b) => a - b);
    console.log(`${engine}: ${last} steps; ${jumps} jumps at random: median `
      + `${median(times).toFixed(0)} ms, slowest ${sorted.at(-1).toFixed(0)} ms (goal `
      + `${JUMP_GOAL_MS[engine]} ms); memory ${mib(atRest)} MiB at rest, ${mib(most)} MiB at `
      + `most: grew ${mib(most - atRest)} MiB (goal ${MEMORY_GOAL_MIB})`);
  });

  // The key held in a page of its own, so that what the jumps left to collect is not counted.
  await withFreshPage(engine, async (browser, atRest) => {
    await browser.evaluate(`(() => { location.hash = ${JSON.stringify(PAINTING)}; })()`);
    await browser.when("/^step 180000 /.test(document.getElementById('step-count').textContent)");
    const held = await mostWhile(browser, browser.evaluate(holdF), memoryOf(browser.pid()));
    const { presses, shown, drawn, longestFrame } = held.result;
    console.log(`${engine}: F held ${HOLD_MS / 1000} s in the painting (${presses} presses): `
      + `${shown} states shown, ${drawn} drawn; longest without a frame ${longestFrame.toFixed(0)} `
      + `ms (goal: a jump's, ${JUMP_GOAL_MS[engine]}); memory ${mib(atRest)} MiB at rest, `
      + `${mib(held.most)} MiB at most: grew ${mib(held.most - atRest)} MiB (goal `
      + `${MEMORY_GOAL_MIB})`);
  });
}
