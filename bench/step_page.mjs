// Measures stepping through picture_demo's complete run in the page (the picture constructed,
// both squares painted, the key read): in each engine, the time of jumps between steps picked
// at random over the whole run, from the slider's move to the frame that shows the step's
// state (the step said, and the next frame drawn), and how much the memory of the browser's
// processes grows from the page at rest to its largest while stepping. Prints the goals beside
// the figures.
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

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (bytes) => (bytes / 1048576).toFixed(0);

for (const engine of engines) {
  const browser = await launch(engine);
  try {
    await browser.open(pageUrl);
    await sleep(2000);
    const atRest = memoryOf(browser.pid());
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
  } finally {
    await browser.close();
  }
}
