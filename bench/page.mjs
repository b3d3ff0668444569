// Measures the browser page: its size, raw and gzip-compressed, and in each engine the median
// time from navigation to fraction_demo's prompt on the screen (the page started with
// #fraction_demo, which starts the program at once). Prints the goals beside the figures.
//
//     node bench/page.mjs PAGE [RUNS]
//
// In Chromium and Firefox a script installed before the page's own notes the moment the
// prompt appears in the terminal's rows, in the page's own clock (from navigation). WebKit's
// WebDriver installs no such script, so there the time is taken from outside: from the
// request to navigate until the prompt is seen, a little more than the page's own.
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { pathToFileURL } from 'node:url';
import { launch, sleep } from '../tests/browsers.mjs';

const SIZE_GOAL_KB = 350;
const CHROMIUM_GOAL_MS = 250;

const [pagePath, runsText = '15'] = process.argv.slice(2);
const runs = Number(runsText);
const url = `${pathToFileURL(pagePath).href}#fraction_demo`;
const page = readFileSync(pagePath);
const kb = (bytes) => (bytes / 1000).toFixed(1);
const gzipped = gzipSync(page, { level: 9 }).length;

const WATCH = `(() => {
  const seen = () => [...document.querySelectorAll('.xterm-rows > div')]
    .some((row) => row.textContent.startsWith('>>'));
  new MutationObserver((changes, observer) => {
    if (seen()) { window.promptShownAt = performance.now(); observer.disconnect(); }
  }).observe(document, { subtree: true, childList: true, characterData: true });
})()`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function timeToPrompt(engine) {
  const browser = await launch(engine);
  const times = [];
  try {
    for (let run = 0; run < runs; run += 1) {
      await browser.open('about:blank');
      if (browser.page) {
        const preload = await browser.page.evaluateOnNewDocument(WATCH);
        await browser.open(url);
        let shown;
        while ((shown = await browser.evaluate('window.promptShownAt')) === undefined) {
          await sleep(5);
        }
        times.push(shown);
        await browser.page.removeScriptToEvaluateOnNewDocument(preload.identifier);
      } else {
        const started = performance.now();
        await browser.open(url);
        while (!(await browser.screen()).some((line) => line.startsWith('>>'))) await sleep(5);
        times.push(performance.now() - started);
      }
    }
  } finally {
    await browser.close();
  }
  return median(times);
}

console.log(`page: ${pagePath}`);
console.log(`size: ${kb(page.length)} KB, ${kb(gzipped)} KB gzipped (goal: at most ${SIZE_GOAL_KB} KB gzipped)`);
const results = {};
for (const engine of ['chromium', 'firefox', 'webkit']) {
  results[engine] = await timeToPrompt(engine);
  const how = engine === 'webkit' ? ', from outside the page' : '';
  console.log(`${engine}: ${results[engine].toFixed(0)} ms median to the prompt, ${runs} runs${how}`);
}
console.log(`goal: at most ${CHROMIUM_GOAL_MS} ms median in headless Chromium`);
const met = gzipped / 1000 <= SIZE_GOAL_KB && results.chromium <= CHROMIUM_GOAL_MS;
console.log(met ? 'goals met' : 'goals NOT met');
process.exitCode = met ? 0 : 1;
