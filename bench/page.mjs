// Measures the browser page: its size, raw and gzip-compressed, and in each engine the median
// time from navigation to fraction_demo's prompt on the screen (the page started with
// #fraction_demo, which starts the program at once). Beside it, in the same runs, it measures a
// page that holds only the terminal (xterm.js with the page's options, bundled the same way,
// writing the same prompt), which it makes itself, and prints the ratio of the two medians. The
// terminal's options and how its script is bundled are the page's own
// (web/page/terminal_options.js, web/build/script_bundle.mjs): the two cannot drift apart.
// Prints the goals beside the figures.
//
//     node bench/page.mjs PAGE [RUNS [ENGINE ...]]
//
// ENGINE: chromium, firefox or webkit; all three by default. WebKit's browser needs an X
// display: without one, run the bench under xvfb-run -a.
//
// In Chromium and Firefox a script installed before the page's own notes the moment the
// prompt appears in the terminal's rows, in the page's own clock (from navigation). WebKit's
// WebDriver installs no such script, so there the time is taken from outside: from the
// request to navigate until the prompt is seen, a little more than the page's own.
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'esbuild';
import { launch, sleep } from '../tests/web/browser/browsers.mjs';
import { SCRIPT_BUNDLE } from '../web/build/script_bundle.mjs';

const SIZE_GOAL_KB = 350;
const CHROMIUM_GOAL_MS = 250;
const RATIO_GOAL = 1.25; // to the terminal alone, in Chromium and Firefox

const [pagePath, runsText = '15', ...chosen] = process.argv.slice(2);
const engines = chosen.length ? chosen : ['chromium', 'firefox', 'webkit'];
const runs = Number(runsText);
const url = `${pathToFileURL(pagePath).href}#fraction_demo`;

// The terminal alone, for comparison.
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const PROMPT = 'Enter two values that will be used for this fraction:\\n\\t'
  + '(Use a space between the values.) \\n>> ';
const alone = await build({
  stdin: {
    contents: `import { Terminal } from '@xterm/xterm';
      import { FitAddon } from '@xterm/addon-fit';
      import { TERMINAL_OPTIONS } from './web/page/terminal_options.js';
      const terminal = new Terminal(TERMINAL_OPTIONS);
      const fit = new FitAddon();
      terminal.loadAddon(fit);
      terminal.open(document.getElementById('terminal'));
      fit.fit();
      terminal.write('${PROMPT}');`,
    resolveDir: root,
  },
  ...SCRIPT_BUNDLE,
  write: false,
});
const alonePath = join(mkdtempSync(join(tmpdir(), 'terminal-alone-')), 'terminal.html');
writeFileSync(alonePath, `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">
<title>terminal</title><style>${readFileSync(join(root, 'node_modules/@xterm/xterm/css/xterm.css'))}
${readFileSync(join(root, 'web/page/page.css'))}</style></head><body><main><div id="terminal"></div>
</main><script>${alone.outputFiles[0].text.replaceAll('</script', '<\\/script')}</script></body></html>`);
const aloneUrl = pathToFileURL(alonePath).href;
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

// A load that shows no prompt within this time has failed: the bench says why and stops.
const LOAD_LIMIT_MS = 30000;
// Runs in one browser. Each batch of runs gets a fresh browser, so that no load inherits what
// many earlier ones left behind: while the page did not stop its program as it was left, the
// 124th load of it in one Chromium was refused its WebAssembly memory ("Out of memory: Cannot
// allocate Wasm memory for new instance").
const RUNS_PER_BROWSER = 20;

/** Waits until prompted() holds; throws, with the page's status line, if it does not in time. */
async function waitFor(browser, prompted) {
  const started = performance.now();
  while (!(await prompted())) {
    if (performance.now() - started > LOAD_LIMIT_MS) {
      const status = await browser.evaluate("document.getElementById('status')?.textContent");
      throw new Error(`no prompt after ${LOAD_LIMIT_MS} ms; the page says: ${status}`);
    }
    await sleep(5);
  }
}

async function timeToPrompt(browser, address) {
  await browser.open('about:blank');
  if (browser.page) {
    const preload = await browser.page.evaluateOnNewDocument(WATCH);
    await browser.open(address);
    let shown;
    await waitFor(browser, async () => {
      shown = await browser.evaluate('window.promptShownAt');
      return shown !== undefined;
    });
    await browser.page.removeScriptToEvaluateOnNewDocument(preload.identifier);
    return shown;
  }
  const started = performance.now();
  await browser.open(address);
  await waitFor(browser, async () => (await browser.screen())
    .some((line) => line.startsWith('>>')));
  return performance.now() - started;
}

/** The medians of the page and of the terminal alone, measured in turns in one browser after
 * another. */
async function measure(engine) {
  const times = { page: [], alone: [] };
  for (let first = 0; first < runs; first += RUNS_PER_BROWSER) {
    const browser = await launch(engine);
    try {
      for (let run = first; run < Math.min(runs, first + RUNS_PER_BROWSER); run += 1) {
        times.page.push(await timeToPrompt(browser, url));
        times.alone.push(await timeToPrompt(browser, aloneUrl));
      }
    } finally {
      await browser.close();
    }
  }
  return { page: median(times.page), alone: median(times.alone) };
}

console.log(`page: ${pagePath}`);
console.log(`size: ${kb(page.length)} KB, ${kb(gzipped)} KB gzipped (goal: at most ${SIZE_GOAL_KB} KB gzipped)`);
const results = {};
for (const engine of engines) {
  results[engine] = await measure(engine);
  const { page: mine, alone: terminal } = results[engine];
  const how = engine === 'webkit' ? ', from outside the page' : '';
  console.log(`${engine}: ${mine.toFixed(0)} ms median to the prompt, the terminal alone `
    + `${terminal.toFixed(0)} ms, ratio ${(mine / terminal).toFixed(2)}; ${runs} runs${how}`);
}
console.log(`goals: at most ${CHROMIUM_GOAL_MS} ms median in headless Chromium; at most `
  + `${RATIO_GOAL} times the terminal alone in Chromium and Firefox`);
// An engine left out is not judged.
const met = gzipped / 1000 <= SIZE_GOAL_KB
  && (!results.chromium || results.chromium.page <= CHROMIUM_GOAL_MS)
  && ['chromium', 'firefox'].every((e) => !results[e]
    || results[e].page / results[e].alone <= RATIO_GOAL);
console.log(met ? 'goals met' : 'goals NOT met');
process.exitCode = met ? 0 : 1;
