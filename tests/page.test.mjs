// The page in a real browser, as a user meets it: both programs in the terminal, the very
// screens a Linux terminal shows of the native programs (the end-to-end tables, from
// e2e.py --screens), keys of several bytes, line editing, Ctrl-C and the Stop button, running
// again, no CPU while waiting, no request of any kind, the Content-Security-Policy, a phone's
// screen and touch, and no accessibility violation (axe-core).
//
//     node tests/page.test.mjs ENGINE PAGE [SCREENSHOT]    # ENGINE: chromium, firefox, webkit
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { cpuSeconds, launch, sleep } from './browsers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [engine, pagePath, screenshot] = process.argv.slice(2);
const pageUrl = pathToFileURL(pagePath).href;
const screens = JSON.parse(execFileSync('python3', [join(here, 'e2e.py'), '--screens']));
const fraction = screens.fraction_demo;
const picture = screens.picture_demo;
const TWO_AND_THREE = fraction.cases.find((c) => c.name === '2 and 3');
const ENDED = /ended with exit status 0\./;
const STOPPED = /was stopped\./;

let browser;

/** Starts the program with its button; returns once its screen shows what it first writes. */
async function start(name, firstScreen) {
  await browser.click(`#${name}`);
  const shown = await browser.screenWhen((lines) => lines.join('\n') === firstScreen.join('\n'));
  assert.deepEqual(shown, firstScreen, `${name} did not start afresh`);
  assert.match(await browser.status(), /is running\./);
}

const sameScreen = (wanted) => (lines) => lines.join('\n') === wanted.join('\n');

describe(`the page in ${engine}`, () => {
  before(async () => {
    browser = await launch(engine);
    await browser.open(pageUrl);
  });
  after(async () => {
    await browser.close();
    // The one error the page may report is the blocked request that the policy test makes.
    assert.deepEqual(browser.errors.filter((e) => !e.includes('/probe')), [], 'errors');
  });

  test('fraction_demo shows every dialogue as a Linux terminal does', async () => {
    for (const { name, keys, screen } of fraction.cases) {
      await start('fraction_demo', fraction.prompt);
      await browser.type(keys);
      assert.deepEqual(await browser.screenWhen(sameScreen(screen)), screen, name);
      assert.match(await browser.status(), /is running\./, `${name}: it must stay open`);
      if (screenshot && name === TWO_AND_THREE.name) await browser.screenshot(screenshot);
    }
  });

  test('the line can be edited before Enter, as on a cooked terminal', async () => {
    const edits = [
      ['Backspace', '9\x7f2 3\r'],
      ['Backspace over a tab', '\t\x7f2 3\r'],
      ['Ctrl-U', '7 7\x152 3\r'],
    ];
    for (const [name, keys] of edits) {
      await start('fraction_demo', fraction.prompt);
      await browser.type(keys);
      const wanted = TWO_AND_THREE.screen;
      assert.deepEqual(await browser.screenWhen(sameScreen(wanted)), wanted, name);
    }
  });

  test('picture_demo ends on one key, unechoed, whatever bytes the key sends', async () => {
    const keys = [['a letter', 'x'], ['arrow up', '\x1b[A'], ['F1', '\x1bOP'], ['Escape', '\x1b'],
      ['Enter', '\r']];
    for (const [name, key] of keys) {
      await start('picture_demo', picture.waiting);
      await browser.type(key);
      assert.match(await browser.statusWhen((text) => ENDED.test(text)), ENDED, name);
      assert.deepEqual(await browser.screen(), picture.ended, name);
    }
    // A paste arrives as one piece and is one key.
    await start('picture_demo', picture.waiting);
    await browser.evaluate(`(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'hello world');
      document.querySelector('.xterm-helper-textarea').dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    })()`);
    assert.match(await browser.statusWhen((text) => ENDED.test(text)), ENDED, 'a paste');
    assert.deepEqual(await browser.screen(), picture.ended, 'a paste');
  });

  test('Ctrl-C and the Stop button stop a program, which then starts afresh', async () => {
    await start('fraction_demo', fraction.prompt);
    await browser.type('\x03');
    assert.match(await browser.statusWhen((text) => STOPPED.test(text)), STOPPED);
    const interrupted = [...fraction.prompt.slice(0, -1), '>> ^C'];
    assert.deepEqual(await browser.screenWhen(sameScreen(interrupted)), interrupted,
      'a cooked terminal echoes ^C');

    await start('picture_demo', picture.waiting);
    await browser.type('\x03');
    assert.match(await browser.statusWhen((text) => STOPPED.test(text)), STOPPED);
    assert.deepEqual(await browser.screen(), picture.waiting, 'nothing echoed in key mode');

    await start('fraction_demo', fraction.prompt);
    await browser.type(TWO_AND_THREE.keys);
    await browser.screenWhen(sameScreen(TWO_AND_THREE.screen));
    await browser.click('#stop');
    assert.match(await browser.statusWhen((text) => STOPPED.test(text)), STOPPED);

    // Switching programs while one runs starts the other afresh.
    await start('fraction_demo', fraction.prompt);
    await start('picture_demo', picture.waiting);
    await browser.type('x');
    assert.match(await browser.statusWhen((text) => ENDED.test(text)), ENDED);
  });

  test('waiting uses no CPU, and the final wait reads nothing more', async () => {
    // A wait that spins takes a whole core: about two seconds of CPU in two seconds.
    const idle = async (what) => {
      await sleep(500);
      const before = cpuSeconds(browser.pid());
      await sleep(2000);
      const used = cpuSeconds(browser.pid()) - before;
      assert.ok(used < 0.3, `${what}: the browser used ${used} s of CPU in 2 s`);
    };
    await start('picture_demo', picture.waiting);
    await idle('waiting for a key');
    await start('fraction_demo', fraction.prompt);
    await idle('waiting for a line');
    await browser.type(TWO_AND_THREE.keys);
    await browser.screenWhen(sameScreen(TWO_AND_THREE.screen));
    await idle('the final wait');

    // What is typed now is echoed by the terminal, as on Linux, but not read.
    await browser.type('9 9\r');
    const echoed = [...TWO_AND_THREE.screen, '9 9'];
    assert.deepEqual(await browser.screenWhen(sameScreen(echoed)), echoed);
    await sleep(300);
    assert.deepEqual(await browser.screen(), echoed, 'the program read more');
    assert.match(await browser.status(), /is running\./);
  });

  test('it makes no request, and its policy allows none', async () => {
    const requests = [];
    const server = createServer((request, response) => {
      requests.push(request.url);
      if (request.url === '/page.html') {
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(readFileSync(pagePath));
      } else {
        response.writeHead(404);
        response.end();
      }
    });
    await new Promise((resolve) => { server.listen(0, '127.0.0.1', resolve); });
    const origin = `http://127.0.0.1:${server.address().port}`;
    try {
      await browser.open(`${origin}/page.html`);
      await start('fraction_demo', fraction.prompt);
      await browser.type(TWO_AND_THREE.keys);
      await browser.screenWhen(sameScreen(TWO_AND_THREE.screen));
      const fetched = await browser.evaluate(
        `fetch('${origin}/probe').then(() => 'fetched', () => 'blocked')`,
      );
      assert.equal(fetched, 'blocked', 'the policy let a request through');
      const policy = await browser.evaluate(
        `document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`,
      );
      for (const directive of ["default-src 'none'", "connect-src 'none'", "'wasm-unsafe-eval'"]) {
        assert.ok(policy.includes(directive), `${directive} not in ${policy}`);
      }
      assert.deepEqual(requests, ['/page.html']);
    } finally {
      server.close();
      await browser.open(pageUrl);
    }
  });

  test('on a phone-sized screen it fits, and a tap on the terminal lets one type', async () => {
    await browser.phone(true);
    try {
      await browser.tap('#fraction_demo');
      await browser.screenWhen((lines) => lines.some((line) => line.startsWith('>>')));
      const overflow = await browser.evaluate(
        'document.documentElement.scrollWidth - document.documentElement.clientWidth',
      );
      assert.ok(overflow <= 0, `the page is ${overflow} px wider than the screen`);
      await browser.evaluate('document.activeElement.blur()');
      await browser.tap('#terminal');
      assert.equal(await browser.evaluate('document.activeElement.className'),
        'xterm-helper-textarea', 'the tap did not give the terminal the keyboard');
      await browser.type(TWO_AND_THREE.keys);
      await browser.screenWhen((lines) => lines.some((line) => line.includes('1/6')));
      assert.ok((await browser.screen()).some((line) => line.includes('15/18.')));
    } finally {
      await browser.phone(false);
    }
  });

  test('axe-core finds no accessibility violation', async () => {
    await start('fraction_demo', fraction.prompt);
    const axe = readFileSync(join(here, '..', 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
    await browser.evaluate(`(() => { ${axe}\n })()`);
    const violations = await browser.evaluate(
      'axe.run(document).then((r) => r.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.length})`))',
    );
    assert.deepEqual(violations, []);
  });
});
