// Measures the browser page: its size, raw and gzip-compressed, and in each engine the median
// time from navigation to fraction_demo's prompt on the screen (the page started with
// #fraction_demo, which starts the program at once), and to the answer of a link
// (#fraction_demo?input=2%203%0D: the program started, 2 3 and Enter typed at its read, and the
// last line of what it computed, "The first fraction is: ...", on the screen). Beside them, in
// the same runs, taken in turns, it measures a page that holds only the terminal (xterm.js with
// the page's options, bundled the same way, writing the same prompt), which it makes itself, and
// prints the ratio of each median to the terminal alone's. The terminal's options and how its
// script is bundled are the page's own (web/page/terminal_options.js,
// web/maker/script_bundle.mjs): the two cannot drift apart. Prints the goals beside the figures.
//
// Where the browser lets a script run before the page's own (Chromium, Firefox), it also prints
// where the link's time goes: the median moment (from navigation) of the page's first frame, of
// the prompt, of the start and end of decompressing and compiling the programs' module and of
// instantiating it, of the link's keys echoed and of the answer, from hooks on WebAssembly's
// Module and Instance and on the terminal's rows.
//
//     node bench/page.mjs PAGE [RUNS [ENGINE ...]]
//
// ENGINE: chromium, firefox or webkit; all three by default. WebKit's browser needs an X
// display: without one, run the bench under xvfb-run -a.
//
// In Chromium and Firefox a script installed before the page's own notes the moment the
// prompt (or the answer) appears in the terminal's rows, in the page's own clock (from
// navigation). WebKit's WebDriver installs no such script, so there the time is taken from
// outside: from the request to navigate until it is seen, a little more than the page's own.
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'esbuild';
import { launch, sleep } from '../tests/web/browser/browsers.mjs';
import { SCRIPT_BUNDLE } from '../web/maker/script_bundle.mjs';

const SIZE_GOAL_KB = 350;
const CHROMIUM_GOAL_MS = 250;
const RATIO_GOAL = 1.25; // to the terminal alone, in Chromium and Firefox
const LINK_RATIO_GOAL = 1.25; // the link's answer to the terminal alone's prompt, likewise

const [pagePath, runsText = '15', ...chosen] = process.argv.slice(2);
const engines = chosen.length ? chosen : ['chromium', 'firefox', 'webkit'];
const runs = Number(runsText);
const url = `${pathToFileURL(pagePath).href}#fraction_demo`;
const linkUrl = `${url}?input=2%203%0D`;
const PROMPT_ROW = '>>';
const ANSWER_ROW = 'The first fraction is:';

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

// Notes, in the page's clock, when a row of the terminal first starts with each of the texts
// (window.shownAt), when the page's first frame is let come (#first-frame added), and each
// WebAssembly module compiled at once and instance made (with their sizes and durations).
const watch = (texts) => `(() => {
  const texts = ${JSON.stringify(texts)};
  const shownAt = window.shownAt = {};
  const marks = window.benchMarks = { modules: [], instances: [] };
  const rows = () => [...document.querySelectorAll('.xterm-rows > div')];
  new MutationObserver((changes, observer) => {
    const now = performance.now();
    if (marks.firstFrame === undefined && document.getElementById('first-frame')) {
      marks.firstFrame = now;
    }
    for (const text of texts) {
      if (shownAt[text] === undefined && rows().some((row) => row.textContent.startsWith(text))) {
        shownAt[text] = now;
      }
    }
    if (texts.every((text) => shownAt[text] !== undefined)) observer.disconnect();
  }).observe(document, { subtree: true, childList: true, characterData: true });
  const timed = (Target, into, size) => new Proxy(Target, {
    construct(target, args) {
      const started = performance.now();
      const made = new target(...args);
      into.push({ started, ended: performance.now(), size: size(args) });
      return made;
    },
  });
  WebAssembly.Module = timed(WebAssembly.Module, marks.modules, ([bytes]) => bytes.byteLength);
  WebAssembly.Instance = timed(WebAssembly.Instance, marks.instances,
    ([module]) => WebAssembly.Module.exports(module).length);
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

/** The time from navigation to the address until a row starts with the text, and the marks of
 * the page's work on the way (null where the engine installs no script before the page's). */
async function timeTo(browser, address, text) {
  await browser.open('about:blank');
  if (browser.page) {
    const preload = await browser.page.evaluateOnNewDocument(watch([PROMPT_ROW, text]));
    await browser.open(address);
    let shown;
    await waitFor(browser, async () => {
      shown = await browser.evaluate(`window.shownAt[${JSON.stringify(text)}]`);
      return shown !== undefined;
    });
    const marks = await browser.evaluate('({ ...window.benchMarks, shownAt: window.shownAt })');
    await browser.page.removeScriptToEvaluateOnNewDocument(preload.identifier);
    return { time: shown, marks };
  }
  const started = performance.now();
  await browser.open(address);
  await waitFor(browser, async () => (await browser.screen())
    .some((line) => line.startsWith(text)));
  return { time: performance.now() - started, marks: null };
}

/** Where a link's time went, from its marks: the moments of the page's steps, from navigation. */
function stepsOf(marks) {
  // The programs' module is the largest compiled; the decoder's comes just before it.
  const modules = [...marks.modules].sort((a, b) => b.size - a.size);
  const programs = modules[0];
  const decoder = marks.modules.filter((m) => m.ended <= (programs?.started ?? 0)).at(-1);
  const instance = marks.instances.find((m) => m.started >= (programs?.ended ?? Infinity));
  return {
    'first frame let come': marks.firstFrame,
    'prompt shown': marks.shownAt[PROMPT_ROW],
    'module: decoding begins': decoder?.started,
    'module: compiling begins': programs?.started,
    'module compiled': programs?.ended,
    'instance made': instance?.ended,
    'answer shown': marks.shownAt[ANSWER_ROW],
  };
}

/** The medians of the page's prompt, the link's answer and the terminal alone's prompt,
 * measured in turns in one browser after another; and the medians of the link's steps. */
async function measure(engine) {
  const times = { page: [], link: [], alone: [] };
  const steps = [];
  for (let first = 0; first < runs; first += RUNS_PER_BROWSER) {
    const browser = await launch(engine);
    try {
      for (let run = first; run < Math.min(runs, first + RUNS_PER_BROWSER); run += 1) {
        times.page.push((await timeTo(browser, url, PROMPT_ROW)).time);
        const link = await timeTo(browser, linkUrl, ANSWER_ROW);
        times.link.push(link.time);
        if (link.marks) steps.push(stepsOf(link.marks));
        times.alone.push((await timeTo(browser, aloneUrl, PROMPT_ROW)).time);
      }
    } finally {
      await browser.close();
    }
  }
  const stepMedians = steps.length ? Object.fromEntries(Object.keys(steps[0]).map((step) => [
    step, median(steps.map((s) => s[step]).filter((value) => value !== undefined))])) : null;
  return {
    page: median(times.page), link: median(times.link), alone: median(times.alone), stepMedians,
  };
}

console.log(`page: ${pagePath}`);
console.log(`size: ${kb(page.length)} KB, ${kb(gzipped)} KB gzipped (goal: at most ${SIZE_GOAL_KB} KB gzipped)`);
const results = {};
for (const engine of engines) {
  results[engine] = await measure(engine);
  const { page: mine, link, alone: terminal, stepMedians } = results[engine];
  const how = engine === 'webkit' ? ', from outside the page' : '';
  console.log(`${engine}: ${mine.toFixed(0)} ms median to the prompt, the terminal alone `
    + `${terminal.toFixed(0)} ms, ratio ${(mine / terminal).toFixed(2)}; the link's answer `
    + `${link.toFixed(0)} ms, ratio ${(link / terminal).toFixed(2)}; ${runs} runs${how}`);
  if (stepMedians) {
    console.log(`${engine}: the link's steps, median ms from navigation: ${Object.entries(stepMedians)
      .map(([step, at]) => `${step} ${Number.isNaN(at) ? '-' : at.toFixed(1)}`).join('; ')}`);
  }
}
console.log(`goals: at most ${CHROMIUM_GOAL_MS} ms median in headless Chromium; the prompt at most `
  + `${RATIO_GOAL} times the terminal alone's in Chromium and Firefox; the link's answer at most `
  + `${LINK_RATIO_GOAL} times the terminal alone's prompt in Chromium and Firefox`);
// An engine left out is not judged.
const met = gzipped / 1000 <= SIZE_GOAL_KB
  && (!results.chromium || results.chromium.page <= CHROMIUM_GOAL_MS)
  && ['chromium', 'firefox'].every((e) => !results[e]
    || (results[e].page / results[e].alone <= RATIO_GOAL
      && results[e].link / results[e].alone <= LINK_RATIO_GOAL));
console.log(met ? 'goals met' : 'goals NOT met');
process.exitCode = met ? 0 : 1;
