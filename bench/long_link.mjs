// Measures how long a link with many line ends takes to be typed: in each engine, from the
// request to open the page at #fraction_demo?input=<N line ends>2 3<line end> until the screen
// shows the program's answer to 2 3, for several N. A page that types its link in time linear
// in the link's length takes some ten times as long for ten times the line ends, and the
// largest link within a second or two beyond the smallest.
//
//     node bench/long_link.mjs PAGE [ENGINE ...]
//
// ENGINE: chromium, firefox or webkit; all three by default. WebKit's browser needs an X
// display: without one, run the bench under xvfb-run -a.
import { pathToFileURL } from 'node:url';
import { launch, sleep } from '../tests/web/browser/browsers.mjs';

const LINE_ENDS = [0, 1000, 3000, 10000];
const RUNS = 3;
const LIMIT_MS = 120000;

const [pagePath, ...chosen] = process.argv.slice(2);
const engines = chosen.length ? chosen : ['chromium', 'firefox', 'webkit'];
const page = pathToFileURL(pagePath).href;
const answered = "[...document.querySelectorAll('.xterm-rows > div')]"
  + ".some((row) => row.textContent.includes('15/18'))";

/** Milliseconds from the request to open the link until the answer is on the screen. */
async function timeToAnswer(browser, lineEnds) {
  await browser.open('about:blank');
  const started = performance.now();
  await browser.open(`${page}#fraction_demo?input=${'%0D'.repeat(lineEnds)}2%203%0D`);
  while (!(await browser.evaluate(answered))) {
    if (performance.now() - started > LIMIT_MS) {
      throw new Error(`no answer after ${LIMIT_MS} ms with ${lineEnds} line ends`);
    }
    await sleep(5);
  }
  return performance.now() - started;
}

for (const engine of engines) {
  const browser = await launch(engine);
  try {
    const figures = [];
    for (const lineEnds of LINE_ENDS) {
      const times = [];
      for (let run = 0; run < RUNS; run += 1) times.push(await timeToAnswer(browser, lineEnds));
      times.sort((a, b) => a - b);
      figures.push(`${lineEnds}: ${times[Math.floor(RUNS / 2)].toFixed(0)} ms`);
    }
    console.log(`${engine}, median of ${RUNS} to the answer, by line ends typed: `
      + `${figures.join(', ')}`);
  } finally {
    await browser.close();
  }
}
