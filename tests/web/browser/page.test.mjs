// The page in a real browser, as a user meets it: both programs in the terminal, the very
// screens a Linux terminal shows of the native programs (the end-to-end tables, from
// e2e.py --screens), keys of several bytes, line editing, Ctrl-C and the Stop button, running
// again, no CPU while waiting, no request of any kind, the Content-Security-Policy, a phone's
// screen and touch, the prompt in the first frame, and no accessibility violation (axe-core).
//
//     node tests/web/browser/page.test.mjs ENGINE PAGE [SCREENSHOT]
//
// ENGINE: chromium, firefox, webkit
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import {
  LOOPBACK, SCREEN, cpuSeconds, launch, loopbackAddress, memoryOf, screenLines, sleep,
} from './browsers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [engine, pagePath, screenshot] = process.argv.slice(2);
const pageUrl = pathToFileURL(pagePath).href;
// The Python that CMake found (PYTHON), or the one on PATH.
const python = process.env.PYTHON || 'python3';
const screens = JSON.parse(execFileSync(python, [join(here, '..', '..', 'e2e.py'), '--screens']));
const fraction = screens.fraction_demo;
const picture = screens.picture_demo;
const TWO_AND_THREE = fraction.cases.find((c) => c.name === '2 and 3');
const ENDED = /ended with exit status 0\./;
const STOPPED = /was stopped\./;

let browser;

/** Starts the program with its button; returns once its screen shows what it first writes.
 * The status line is watched from before the click, since the screen of an earlier run of the
 * same program may look like the new one's until the terminal is cleared. */
async function start(name, firstScreen) {
  await browser.evaluate(`(() => {
    window.statusSeen?.disconnect();
    window.statusTexts = [];
    const status = document.getElementById('status');
    window.statusSeen = new MutationObserver(() => window.statusTexts.push(status.textContent));
    window.statusSeen.observe(status, { childList: true, characterData: true, subtree: true });
  })()`);
  await browser.click(`#start-${name}`);
  const running = `${name} is running.`;
  await browser.when(`window.statusTexts.includes(${JSON.stringify(running)})`);
  const shown = await browser.screenWhen((lines) => lines.join('\n') === firstScreen.join('\n'));
  assert.deepEqual(shown, firstScreen, `${name} did not start afresh`);
  assert.match(await browser.status(), /is running\./);
}

const sameScreen = (wanted) => (lines) => lines.join('\n') === wanted.join('\n');

/** The link that the page's button makes of the current run. */
async function linkOfRun() {
  await browser.click('#link');
  return browser.evaluate("document.getElementById('run-address').value");
}
// The pixel whose centre the picture's marker is centred on, or null where none is shown (a
// script for the page).
const MARKED = `(() => {
  const marker = document.getElementById('picture-marker');
  const canvas = document.getElementById('picture');
  if (marker.hidden) return null;
  const ring = marker.getBoundingClientRect();
  const box = canvas.getBoundingClientRect();
  const style = getComputedStyle(canvas);
  const inset = parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
  const size = (box.width - 2 * inset) / 720;
  return [Math.floor((ring.left + ring.width / 2 - box.left - inset) / size),
    Math.floor((ring.top + ring.height / 2 - box.top - inset) / size)];
})()`;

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

  test('the line is edited as on a Linux terminal', async () => {
    for (const { name, keys, screen } of fraction.editing) {
      await start('fraction_demo', fraction.prompt);
      await browser.type(keys);
      assert.deepEqual(await browser.screenWhen(sameScreen(screen)), screen, name);
    }
  });

  test('Ctrl-Z does nothing (no job control here), Ctrl-\\ stops',
    async () => {
      await start('fraction_demo', fraction.prompt);
      await browser.type('2\x1a 3\r');
      const wanted = TWO_AND_THREE.screen;
      assert.deepEqual(await browser.screenWhen(sameScreen(wanted)), wanted, 'typed into the line');

      await start('picture_demo', picture.waiting);
      await browser.type('\x1a');
      await sleep(300);
      assert.match(await browser.status(), /is running\./, 'Ctrl-Z ended the key wait');
      await browser.type('x');
      assert.match(await browser.statusWhen((text) => ENDED.test(text)), ENDED);

      await start('fraction_demo', fraction.prompt);
      await browser.type('7\x1c');
      assert.match(await browser.statusWhen((text) => STOPPED.test(text)), STOPPED);
      const quit = [...fraction.prompt.slice(0, -1), '>> 7^\\'];
      assert.deepEqual(await browser.screenWhen(sameScreen(quit)), quit, 'echoed ^\\');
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
    await browser.paste('hello world');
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

  test('waiting, focus in the terminal, costs no more CPU than a focused text field; the final'
    + ' wait reads nothing more', async (t) => {
      // The browser's CPU in windows of two seconds: a wait that spins takes a whole core, two
      // seconds in every window. After a wait, the first window holds the page's answer to it
      // (the terminal drawn, the line marked and scrolled to); the three after it must cost what
      // a focused text field does. A browser that keeps redrawing for seconds after each wait (as
      // WebKitGTK did while a scrollbar it had shown over a scrolled box faded out: 0.9, 1.5, 0.8
      // s in those windows, against 0.1 for the field) fails as a spinning wait does.
      const cpuWindow = async () => {
        const before = cpuSeconds(browser.pid());
        await sleep(2000);
        return cpuSeconds(browser.pid()) - before;
      };
      const windows = async (count) => {
        const used = [];
        while (used.length < count) used.push(await cpuWindow());
        return used;
      };
      const total = (used) => used.reduce((sum, seconds) => sum + seconds, 0);
      const shown = (used) => `${used.map((s) => s.toFixed(2)).join(', ')} s in windows of 2 s`;
      // What a focused text field costs in this browser (its caret blinks), beside the page's
      // own controls, once the browser has settled from what the tests before did: the limit for
      // a wait's three windows is twice the field's three, and a tenth of a second a window for
      // noise.
      await browser.evaluate(`(() => {
        const field = document.createElement('textarea');
        field.id = 'plain-field';
        field.setAttribute('aria-label', 'a plain text field');
        field.style.cssText = 'position: fixed; top: 0; left: 0';
        document.body.append(field);
        field.focus();
      })()`);
      await sleep(500);
      for (let tries = 0; tries < 10 && !((await cpuWindow()) <= 0.3); tries += 1);
      const field = await windows(3);
      // Blurred before it goes: WebKitGTK, left with a focused field taken out of the page,
      // keeps a core busy for seconds and then some 0.3 s a window, whatever comes next.
      await browser.evaluate(`(() => {
        const field = document.getElementById('plain-field');
        field.blur();
        field.remove();
      })()`);
      const limit = 2 * total(field) + 0.3;
      t.diagnostic(`a focused text field: ${shown(field)}`);
      const idle = async (what) => {
        assert.equal(await browser.evaluate(
          "document.hasFocus() && document.activeElement.className",
        ), 'xterm-helper-textarea', `${what}: the terminal has no focus`);
        await sleep(500);
        const used = await windows(4);
        t.diagnostic(`${what}: ${shown(used)}`);
        assert.ok(total(used.slice(1)) <= limit, `${what}: the browser used ${shown(used)}; a`
          + ` focused text field ${shown(field)}`);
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
    await new Promise((resolve) => { server.listen(0, LOOPBACK, resolve); });
    const origin = loopbackAddress(server.address().port);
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
      await browser.tap('#start-fraction_demo');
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

  test('in forced colours, the terminal shows its cursor and whether it has focus', async (t) => {
    if (!browser.forcedColors) {
      t.skip(`no test can put ${engine} in forced colours (Chromium alone emulates them)`);
      return;
    }
    // The terminal's background, border and outline; the cursor's background and outline.
    const look = () => browser.evaluate(`(() => {
      const terminal = getComputedStyle(document.getElementById('terminal'));
      const cursor = getComputedStyle(document.querySelector('.xterm-rows .xterm-cursor'));
      const line = (style, side) => (style[side + 'Style'] === 'none' ? 'none'
        : style[side + 'Color']);
      return {
        background: terminal.backgroundColor, border: line(terminal, 'borderTop'),
        outline: line(terminal, 'outline'), cursor: cursor.backgroundColor,
        cursorOutline: line(cursor, 'outline'),
      };
    })()`);
    const seen = (colour, background) => colour !== 'none' && colour !== background
      && !/rgba\(.*, 0\)$/.test(colour);
    await browser.forcedColors(true);
    try {
      await start('fraction_demo', fraction.prompt);
      const focused = await look();
      assert.ok(seen(focused.outline, focused.background), `no focus ring: ${focused.outline}`);
      assert.ok(seen(focused.cursor, focused.background), `no cursor: ${focused.cursor}`);
      await browser.evaluate("document.getElementById('start-fraction_demo').focus()");
      const left = await look();
      assert.equal(left.outline, 'none', 'a focus ring on a terminal without focus');
      assert.ok(seen(left.border, left.background), `no border: ${left.border}`);
      assert.ok(seen(left.cursorOutline, left.background), `no cursor: ${left.cursorOutline}`);
    } finally {
      await browser.forcedColors(false);
    }
  });

  test('the program the address names takes the first keys, typed at once', async () => {
    // Typed at once, the keys may come before the program has run (its first words are on the
    // screen ahead of it): they are echoed once each, and it reads them. What it wrote is
    // announced once, though it was on the screen before the program wrote it.
    await browser.openAfresh(`${pageUrl}#fraction_demo`);
    await browser.type(TWO_AND_THREE.keys);
    const answer = TWO_AND_THREE.screen.slice(-5);
    const screen = await browser.screenWhen((lines) => lines.slice(-5).join() === answer.join());
    assert.deepEqual(screen.slice(-5), answer, '#fraction_demo');
    const typed = screen.slice(0, -5).join('').replace(/[^0-9]/g, '');
    assert.equal(typed, '23', 'the keys were not echoed once each');
    const announced = await browser.evaluate(
      "document.getElementById('announcer').textContent",
    );
    assert.equal(announced.split('Enter two values').length, 2, announced);

    await browser.openAfresh(`${pageUrl}#picture_demo`);
    await browser.type('x');
    assert.match(await browser.statusWhen((text) => ENDED.test(text)), ENDED, '#picture_demo');
    assert.deepEqual(await browser.screen(), picture.ended);
  });

  test('a stop at any early moment: the screen, the list of writes and the announcer agree',
    async (t) => {
      if (!browser.page) {
        t.skip(`here ${engine} runs no script before the page's own`);
        return;
      }
      // The program the address names starts a frame after the page's script, its first words
      // on the screen ahead of it; Stop comes 0 to 30 ms after that script has run.
      const plain = (text) => text.replace(/\^C/g, '').replace(/\s+/g, ' ').trim();
      for (const after of [0, 1, 5, 10, 30]) {
        const stopping = await browser.page.evaluateOnNewDocument(`new MutationObserver(
          (records, observer) => {
            if (!document.getElementById('first-frame')) return;
            observer.disconnect();
            setTimeout(() => document.getElementById('stop').click(), ${after});
          }).observe(document, { childList: true, subtree: true })`);
        try {
          await browser.openAfresh(`${pageUrl}#fraction_demo`);
          await browser.statusWhen((text) => STOPPED.test(text));
          await sleep(100); // what the terminal still holds is drawn
          const screen = plain((await browser.screen()).join(' '));
          assert.equal(screen, plain(fraction.prompt.join(' ')), `stopped after ${after} ms`);
          const listed = await browser.evaluate(`[...document.querySelectorAll('#writes button')]
            .map((button) => button.textContent.match(/^“(.*)”/)[1]).join(' ')`);
          assert.equal(listed, screen, `the list, stopped after ${after} ms`);
          const announced = await browser.evaluate(
            "document.getElementById('announcer').textContent",
          );
          assert.equal(plain(announced), screen, `the announcer, stopped after ${after} ms`);
        } finally {
          await browser.page.removeScriptToEvaluateOnNewDocument(stopping.identifier);
        }
      }
    });

  test('where the browser holds frames for the page\'s script, the first shows the prompt, '
    + 'or the answer to a link\'s keys', async (t) => {
      if (!browser.page) {
        t.skip(`here ${engine} runs no script before the page's own`);
        return;
      }
      // Run before the page's own scripts: in the first frame's first animation callback, a
      // ResizeObserver that reports once the frame is laid out, after every other callback of
      // the frame (xterm.js draws its rows in one).
      const watch = await browser.page.evaluateOnNewDocument(`requestAnimationFrame(() => {
        new ResizeObserver((entries, observer) => {
          observer.disconnect();
          window.firstFrame = ${SCREEN};
        }).observe(document.documentElement);
      })`);
      try {
        // [address, the first frame's screen]
        const cases = [
          ['#fraction_demo', fraction.prompt],
          // The program computes the answer: the page holds no text of it.
          ['#fraction_demo?input=2%203%0D', TWO_AND_THREE.screen],
        ];
        for (const [address, screen] of cases) {
          await browser.openAfresh(`${pageUrl}${address}`);
          if (!(await browser.evaluate("'blocking' in HTMLLinkElement.prototype"))) {
            t.skip(`${engine} does not hold frames for a rel=expect link`);
            return;
          }
          await browser.when('window.firstFrame !== undefined');
          assert.deepEqual(screenLines(await browser.evaluate('window.firstFrame')), screen, address);
        }
      } finally {
        await browser.page.removeScriptToEvaluateOnNewDocument(watch.identifier);
      }
    });

  test('the address names a program only by its exact name, at load and when it changes',
    async () => {
      for (const fragment of ['%', '%E0%A4%A', 'toString', '__proto__', 'constructor',
        'hasOwnProperty', 'Fraction_demo', 'fraction_demo%00', 'stop', '']) {
        await browser.openAfresh(`${pageUrl}#${fragment}`);
        await sleep(100);
        assert.equal(await browser.status(), 'Choose a program to start it.', `#${fragment}`);
      }
      await browser.evaluate("location.hash = 'fraction_demo'");
      await browser.screenWhen(sameScreen(fraction.prompt));
      assert.match(await browser.status(), /fraction_demo is running\./, 'a changed address');
      await browser.evaluate("location.hash = 'picture_demo'");
      await browser.screenWhen(sameScreen(picture.waiting));
      assert.match(await browser.status(), /picture_demo is running\./);
      await browser.evaluate('history.back()');
      await browser.screenWhen(sameScreen(fraction.prompt));
      assert.match(await browser.status(), /fraction_demo is running\./, 'back');
      await browser.evaluate("location.hash = '__proto__'");
      await sleep(100);
      assert.match(await browser.status(), /fraction_demo is running\./, 'no program named');
    });

  test('text inserted without key presses (phone keyboards, dictation) reaches the program',
    async () => {
      const insert = (text) => browser.evaluate(`(() => {
        const area = document.querySelector('.xterm-helper-textarea');
        area.focus();
        area.value = ${JSON.stringify(text)};
        area.dispatchEvent(new InputEvent('input', {
          data: ${JSON.stringify(text)}, inputType: 'insertText', bubbles: true }));
      })()`);
      await start('fraction_demo', fraction.prompt);
      await insert('2 3');
      await browser.type('\r');
      const wanted = TWO_AND_THREE.screen;
      assert.deepEqual(await browser.screenWhen(sameScreen(wanted)), wanted);

      await start('picture_demo', picture.waiting);
      await insert('x');
      assert.match(await browser.statusWhen((text) => ENDED.test(text)), ENDED);
    });

  test('Ctrl+V is left to the browser, which pastes', async () => {
    await start('fraction_demo', fraction.prompt);
    const prevented = await browser.evaluate(`(() => {
      const event = new KeyboardEvent('keydown', {
        key: 'v', code: 'KeyV', ctrlKey: true, bubbles: true, cancelable: true });
      Object.defineProperty(event, 'keyCode', { value: 86 });
      document.querySelector('.xterm-helper-textarea').dispatchEvent(event);
      return event.defaultPrevented;
    })()`);
    assert.equal(prevented, false, 'the terminal kept Ctrl+V from the browser');
    await browser.paste('2 3');
    await browser.type('\r');
    const wanted = TWO_AND_THREE.screen;
    assert.deepEqual(await browser.screenWhen(sameScreen(wanted)), wanted, 'no ^V in the line');
  });

  test('exactly one program runs, and a fresh terminal shows only its own output', async () => {
    const names = ['picture_demo', 'fraction_demo'];
    const firstScreen = { picture_demo: picture.waiting, fraction_demo: fraction.prompt };
    // Starts in one task, and starts a few milliseconds apart, as double clicks give.
    const bursts = [];
    for (let i = 0; i < 24; i += 1) {
      const clicks = Array.from({ length: 2 + (i % 4) }, (_, k) => names[(i + k) % 2]);
      bursts.push({ clicks, gap: i < 12 ? null : (i * 7) % 23 });
    }
    for (const [i, { clicks, gap }] of bursts.entries()) {
      const timing = gap === null ? 'in one task' : `${gap} ms apart`;
      const what = `burst ${i}: ${clicks.join(' ')} ${timing}`;
      await browser.evaluate(`(async () => {
        for (const name of ${JSON.stringify(clicks)}) {
          document.getElementById('start-' + name).click();
          ${gap === null ? '' : `await new Promise((resolve) => setTimeout(resolve, ${gap}));`}
        }
      })()`);
      const last = clicks[clicks.length - 1];
      const wanted = firstScreen[last];
      assert.deepEqual(await browser.screenWhen(sameScreen(wanted)), wanted, what);
      await sleep(100);
      assert.deepEqual(await browser.screen(), wanted, `${what}: more output came`);
      if (last === 'fraction_demo') {
        await browser.type(TWO_AND_THREE.keys);
        const answered = TWO_AND_THREE.screen;
        assert.deepEqual(await browser.screenWhen(sameScreen(answered)), answered, what);
        await sleep(100);
        assert.deepEqual(await browser.screen(), answered, `${what}: answered twice`);
      }
    }
    // Stop ends the one that runs, and then nothing answers or echoes.
    await browser.click('#stop');
    assert.match(await browser.statusWhen((text) => STOPPED.test(text) || ENDED.test(text)),
      /was stopped\.|ended with/);
    const shown = await browser.screenWhen((lines) => lines.at(-1).endsWith('^C'));
    await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
    await browser.type('9 9\r');
    await sleep(300);
    assert.deepEqual(await browser.screen(), shown, 'keys echoed with no program running');
  });

  test('a large paste, then another program at once: its terminal shows only its own',
    async () => {
      await start('fraction_demo', fraction.prompt);
      await browser.paste('1234567890 '.repeat(3000));
      await browser.click('#start-picture_demo');
      assert.deepEqual(await browser.screenWhen(sameScreen(picture.waiting)), picture.waiting);
      await sleep(300);
      assert.deepEqual(await browser.screen(), picture.waiting, 'the paste came after the reset');
    });

  test('what a program writes is announced once, in the page\'s own log', async () => {
    const announced = () => browser.evaluate("document.getElementById('announcer').textContent");
    const hidden = await browser.evaluate(
      "document.querySelector('.xterm-accessibility') === null",
    );
    assert.ok(hidden, 'the terminal announces its screen too');
    await start('fraction_demo', fraction.prompt);
    await browser.type(TWO_AND_THREE.keys);
    await browser.screenWhen(sameScreen(TWO_AND_THREE.screen));
    const text = await announced();
    assert.ok(text.includes('15/18') && text.includes('Enter two values'), text);
    assert.ok(!text.includes('2 3'), `the echo is announced: ${text}`);
    await start('picture_demo', picture.waiting);
    const next = await announced();
    assert.ok(next.includes('2073600') && !next.includes('15/18'), next);
  });

  test('live regions: where the program waits, once each time it moves; a pixel when asked',
    async () => {
      // Every text each region is given, from a fresh page on ('' where it is emptied).
      await browser.openAfresh(pageUrl);
      await browser.evaluate(`(() => {
        window.told = {};
        for (const id of ['source-where', 'picture-readout']) {
          window.told[id] = [];
          new MutationObserver((records) => {
            for (const { type, target, addedNodes } of records) {
              const texts = type === 'characterData' ? [target.data]
                : [...addedNodes].map((node) => node.textContent);
              window.told[id].push(...(texts.length ? texts : ['']));
            }
          }).observe(document.getElementById(id),
            { childList: true, characterData: true, subtree: true });
        }
      })()`);
      const told = (id) => browser.evaluate(`window.told[${JSON.stringify(id)}]`);
      // (Every engine knows the line of a wait: WebKit's from a stepped run.)
      const waits = (code) => new RegExp(
        `^fraction_demo waits at line \\d+ of fraction_demo/\\S+: ${code}$`,
      );
      // (Keys typed before the first wait is said move the program on before it is.)
      await start('fraction_demo', fraction.prompt);
      await browser.when("window.told['source-where'].length >= 1");
      await browser.type(TWO_AND_THREE.keys);
      await browser.screenWhen(sameScreen(TWO_AND_THREE.screen));
      await browser.when("window.told['source-where'].length >= 2");
      await sleep(300);
      const moves = await told('source-where');
      assert.equal(moves.length, 2, JSON.stringify(moves));
      assert.match(moves[0], waits('std::cin >> numerator >> denominator;'));
      assert.match(moves[1], waits('nanosleep\\(&day, nullptr\\);'));
      await browser.click('#stop');
      await browser.statusWhen((text) => STOPPED.test(text));
      await browser.when("window.told['source-where'].length > 2");
      assert.deepEqual((await told('source-where')).slice(2), [''], 'said after the stop');

      // The picture drawn while picture_demo waits, and again after it ends, says nothing of a
      // pixel until one is asked for; then each key says the pixel it reached, once.
      await start('picture_demo', picture.waiting);
      await browser.when("document.getElementById('picture-description').textContent"
        + ".startsWith('720 by 240 pixels, white except')");
      await sleep(300);
      assert.deepEqual(await told('picture-readout'), [], 'a pixel said unasked');
      await browser.evaluate(`(() => {
        const canvas = document.getElementById('picture');
        canvas.focus();
        for (const key of ['ArrowRight', 'ArrowDown']) {
          canvas.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true,
            cancelable: true }));
        }
      })()`);
      await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
      await browser.type('x');
      await browser.statusWhen((text) => ENDED.test(text));
      await sleep(300);
      assert.deepEqual((await told('picture-readout')).map((text) => text.split(':')[0]),
        ['image[1][0]', 'image[1][1]']);
    });

  test('the keyboard: Tab is input, Shift+Tab leaves, and focus goes on after an end',
    async () => {
      const focused = () => browser.evaluate(
        "document.activeElement.id || document.activeElement.className",
      );
      await start('fraction_demo', fraction.prompt);
      await browser.type('2\t3');
      await browser.type('\x1b[Z');
      assert.notEqual(await focused(), 'xterm-helper-textarea', 'Shift+Tab stayed in');
      await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
      await browser.type('\r');
      const screen = await browser.screenWhen((lines) => lines.some((l) => l.includes('1/6')));
      assert.ok(screen.some((line) => line.includes('15/18')), screen.join('\n'));
      assert.ok(!screen.join('\n').includes('^['), 'Shift+Tab was typed');

      await start('picture_demo', picture.waiting);
      await browser.type('\x1b[Z');
      await sleep(300);
      assert.match(await browser.status(), /is running\./, 'Shift+Tab was a key');
      await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
      await browser.type('x');
      assert.match(await browser.statusWhen((text) => ENDED.test(text)), ENDED);
      assert.equal(await focused(), 'start-picture_demo', 'focus after the end');
    });

  test('with no program running, Tab leaves the terminal; the first stop leads to the source',
    async () => {
      const focused = () => browser.evaluate(
        "document.activeElement.id || document.activeElement.className",
      );
      const intoTerminal = "document.querySelector('.xterm-helper-textarea').focus()";
      await browser.openAfresh(pageUrl);
      await browser.type('\t');
      assert.equal(await focused(), 'skip-link', 'the first stop');
      await browser.type('\r');
      assert.equal(await focused(), 'source-files', 'the link to the source');
      assert.ok(!(await browser.evaluate('location.hash')), 'the address changed');

      // Before any program, and after one was stopped: the next stop after the terminal, the
      // first of the stepping controls.
      for (const when of ['nothing started', 'fraction_demo stopped']) {
        if (when !== 'nothing started') {
          await start('fraction_demo', fraction.prompt);
          await browser.type('\x03');
          await browser.statusWhen((text) => STOPPED.test(text));
        }
        await browser.evaluate(intoTerminal);
        await browser.type('\t');
        assert.equal(await focused(), 'step-forward', when);
      }
    });

  test('a page left for good stops its program; one kept for going back does not', async () => {
    const leave = (persisted) => browser.evaluate(
      `window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: ${persisted} }))`,
    );
    await start('fraction_demo', fraction.prompt);
    await leave(true);
    await browser.type(TWO_AND_THREE.keys);
    assert.deepEqual(await browser.screenWhen(sameScreen(TWO_AND_THREE.screen)),
      TWO_AND_THREE.screen, 'a page kept for going back stopped its program');
    await leave(false);
    assert.match(await browser.statusWhen((text) => STOPPED.test(text)), STOPPED);
  });

  test('memory: runs started over waiting ones are not kept', async (t) => {
    if (!browser.collectGarbage) {
      t.skip(`${engine} gives a test no way to collect garbage`);
      return;
    }
    const measure = async () => {
      await browser.collectGarbage();
      return memoryOf(browser.pid());
    };
    for (let i = 0; i < 5; i += 1) await start('picture_demo', picture.waiting);
    const before = await measure();
    for (let i = 0; i < 60; i += 1) await start('picture_demo', picture.waiting);
    const after = await measure();
    const grown = (after - before) / 2 ** 20;
    // Each run's memory is over 2 MiB: kept runs would take well over 100 MiB.
    t.diagnostic(`60 runs grew the browser by ${grown.toFixed(0)} MiB`);
    assert.ok(grown < 40, `60 runs grew the browser by ${grown.toFixed(0)} MiB`);
  });

  test('beside the terminal: the running program\'s own files, main first', async () => {
    const shown = () => browser.evaluate(`[...document.querySelectorAll(
      '.program-source:not([hidden]) .source-file')].map((file) => file.dataset.path)`);
    await start('picture_demo', picture.waiting);
    // The files go into the page once the terminal has drawn the program's first output.
    await browser.when("document.querySelector('.program-source:not([hidden])') !== null");
    const pictureFiles = await shown();
    assert.deepEqual(pictureFiles.slice(0, 3),
      ['picture_demo/main.cpp', 'picture_demo/pixel.h', 'picture_demo/pixel.cpp']);
    assert.ok(pictureFiles.indexOf('picture_demo/picture.cpp')
      < pictureFiles.indexOf('picture_demo/wasi/key_wait.cpp'), pictureFiles.join());
    const mainLine = await browser.evaluate(`document.getElementById(
      'picture_demo:picture_demo/main.cpp:25').textContent`);
    assert.equal(mainLine.trim(), 'wait_for_key();');
    await start('fraction_demo', fraction.prompt);
    assert.equal((await shown())[0], 'fraction_demo/Main.cpp');
  });

  test('the line the program waits at is marked, and each write leads to its line',
    async () => {
      const marked = () => browser.evaluate(`[...document.querySelectorAll(
        '[aria-current="step"]')].map((line) => line.textContent.trim())`);
      const note = () => browser.evaluate("document.getElementById('source-note').textContent");
      // Chromium and Firefox give the byte offsets of WebAssembly frames: the marks are exact
      // lines. WebKit gives only the function: the page finds the line of a wait by stepping a
      // run to it, and the writes lead to their functions, every line of them, as it says.
      const exact = await browser.evaluate("typeof WebAssembly.Suspending === 'function'"
        + " && typeof WebAssembly.promising === 'function'");
      const READ = 'std::cin >> numerator >> denominator;';
      const FINAL_WAIT = 'nanosleep(&day, nullptr);';
      const KEY = 'const ssize_t count = read(input_fd, buffer, size);';
      // The marked lines once they are the line waited at, and only it.
      const until = async (wanted, what) => {
        const right = (lines) => lines.length === 1 && lines[0] === wanted;
        let lines = [];
        for (let i = 0; i < 100 && !right(lines); i += 1) {
          if (i) await sleep(50);
          lines = await marked();
        }
        assert.ok(right(lines), `${what}: ${JSON.stringify(lines)}`);
      };
      await start('fraction_demo', fraction.prompt);
      assert.match(await note(), exact ? /the line it waits at is marked/
        : /finds the line by stepping a run with the same input to the same wait/);
      await until(READ, 'fraction_demo reading its line');
      await browser.type(TWO_AND_THREE.keys);
      await until(FINAL_WAIT, 'fraction_demo in its final wait');

      // Each piece of fraction_demo's output leads to the line that put it into the stream (the
      // code of the line, not its number, so that an edit above it changes nothing here).
      const written = await browser.evaluate(`[...document.querySelectorAll('#writes button')]
        .map((button) => button.textContent)`);
      // [the piece, the code of its line, whether the stream's buffer held it for a later line:
      // 'lines' where that line is another one, true where it lies in another function too]
      const behind = [
        ['Enter two values',
          'std::cout << "Enter two values that will be used for this fraction:\\n\\t"', false],
        ['>>', '<< "(Use a space between the values.) \\n>> " << std::flush;', false],
        // The sentence waits in the buffer until the sum's line break (in the function that
        // adds) ends the line; the sum's statement takes two lines, each part of the sum comes
        // from its own, and the first part waits for the second's line break too.
        ['The summation of your fraction',
          'std::cout << "\\n\\nThe summation of your fraction and an existing is: ";', true],
        ['15/', "std::cout << wrapping_add(wrapping_mul(n, q), wrapping_mul(p, d)) << '/'",
          'lines'],
        ['18.', '<< wrapping_mul(d, q) << ".\\n";', false],
        ['2/18', `std::cout << wrapping_mul(n, p) << '/' << wrapping_mul(d, q) << ".\\n";`, false],
        ['The fraction is: 1/6',
          'void print_stuff() const { std::cout << "The fraction is: " << n << \'/\' << d'
          + " << '\\n'; }", false],
      ];
      // WebKit tells only functions: the pieces of one function are one (“15/18.”), and a
      // piece says it was held only where another function wrote it out.
      const labelOf = (piece) => written.find((text) => text.startsWith(`“${piece}`))
        ?? (exact ? undefined : written.find((text) => text.includes(piece)));
      const place = exact ? '(line \\d+)' : '(in the function with lines? \\d+(?: to \\d+)?)';
      const label = new RegExp(`^“[^”]+”, ${place} of fraction_demo/Main\\.cpp(?:; held in the`
        + ` stream's buffer, it was written out (?:at )?${place} of fraction_demo/Main\\.cpp,`
        + ' when a line ended)?$');
      for (const [piece, code, held] of behind) {
        const [text, , out] = labelOf(piece)?.match(label) ?? [];
        assert.ok(text, `${piece}: ${written.join('\n')}`);
        assert.equal(out !== undefined, held === true || (exact && held === 'lines'),
          `${piece}: ${text}`);
        // Written out where the sum's line break was put in.
        if (out) assert.equal(out, labelOf('18.').match(label)[1], text);
        await browser.evaluate(`[...document.querySelectorAll('#writes button')]
          .find((button) => button.textContent === ${JSON.stringify(text)}).click()`);
        const chosen = await browser.evaluate(`[...document.querySelectorAll(
          '.source-file li.written')].map((line) => line.textContent.trim())`);
        if (exact) assert.deepEqual(chosen, [code], piece);
        else assert.ok(chosen.includes(code), `${piece}: ${JSON.stringify(chosen)}`);
      }

      await start('picture_demo', picture.waiting);
      await until(KEY, 'picture_demo waiting for its key');
      await browser.type('x');
      await browser.statusWhen((text) => ENDED.test(text));
      // The marks follow the terminal's drawing: the last is taken away once it has drawn.
      let left = await marked();
      for (let i = 0; i < 100 && left.length; i += 1) {
        await sleep(50);
        left = await marked();
      }
      assert.deepEqual(left, [], 'a line is marked after the end');
    });

  test('picture_demo\'s picture, drawn from its memory while it waits and after it ends',
    async () => {
      const pixel = (x, y) => browser.evaluate(`(() => {
        const canvas = document.getElementById('picture');
        return [...canvas.getContext('2d').getImageData(${x}, ${y}, 1, 1).data.slice(0, 3)];
      })()`);
      const check = async (when) => {
        const cases = [
          [100, 60, [128, 128, 128]], [120, 80, [128, 128, 128]], [99, 60, [255, 255, 255]],
          [121, 80, [255, 255, 255]], [100, 59, [255, 255, 255]], [150, 110, [0, 128, 0]],
          [170, 130, [0, 128, 0]], [171, 130, [255, 255, 255]], [160, 131, [255, 255, 255]],
          [0, 0, [255, 255, 255]], [719, 239, [255, 255, 255]],
        ];
        for (const [x, y, colour] of cases) {
          assert.deepEqual(await pixel(x, y), colour, `${when}: (${x}, ${y})`);
        }
        const description = await browser.evaluate(
          "document.getElementById('picture-description').textContent",
        );
        assert.equal(description, '720 by 240 pixels, white except a 21 by 21 square of red 128,'
          + ' green 128, blue 128, corners (100, 60) and (120, 80); and a 21 by 21 square of'
          + ' red 0, green 128, blue 0, corners (150, 110) and (170, 130).', when);
      };
      await start('picture_demo', picture.waiting);
      await check('waiting');
      // The arrow keys move over the pixels, and say what memory holds there.
      await browser.evaluate("document.getElementById('picture').focus()");
      await browser.evaluate(`(() => {
        const canvas = document.getElementById('picture');
        const press = (key, shiftKey) => canvas.dispatchEvent(
          new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }));
        for (let i = 0; i < 16; i += 1) press('ArrowRight', true);
        for (let i = 0; i < 12; i += 1) press('ArrowDown', true);
      })()`);
      const readout = await browser.evaluate(
        "document.getElementById('picture-readout').textContent",
      );
      assert.match(readout,
        /^image\[160\]\[120\]: red 0, green 128, blue 0; bytes 462240 to 462251/);
      assert.deepEqual(await browser.evaluate(MARKED), [160, 120], 'the marker');
      await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
      await browser.type('x');
      assert.match(await browser.statusWhen((text) => ENDED.test(text)), ENDED);
      await check('after the end');
    });

  test('the readout names the pixel under a pointer or a tap, at any size and border',
    async () => {
      await start('picture_demo', picture.waiting);
      await browser.when("document.getElementById('picture-description').textContent"
        + ".startsWith('720 by 240 pixels, white except')");
      const WHITE = 'red 255, green 255, blue 255';
      const GREY = 'red 128, green 128, blue 128';
      const GREEN = 'red 0, green 128, blue 0';
      // The squares' corners and the pixels just outside them, and the picture's corners.
      const pixels = [
        [99, 59, WHITE], [100, 60, GREY], [120, 60, GREY], [100, 80, GREY], [120, 80, GREY],
        [121, 81, WHITE], [149, 110, WHITE], [150, 110, GREEN], [170, 130, GREEN],
        [171, 130, WHITE], [170, 131, WHITE], [0, 0, WHITE], [719, 239, WHITE],
      ];
      // The canvas at a fixed place, drawn 1:1 and at twice the size; each pixel is pointed
      // at its first and its last CSS pixel, by a mouse moving and by a finger's tap.
      const layouts = [
        ['1:1 in a 1 px border', 1, '1px', '0px'],
        ['2:1 in a 4 px border and 2 px of padding', 2, '4px', '2px'],
      ];
      for (const [layout, scale, border, padding] of layouts) {
        const seen = await browser.evaluate(`(() => {
          const canvas = document.getElementById('picture');
          Object.assign(canvas.parentElement.style, { position: 'fixed', left: '16px',
            top: '16px' });
          Object.assign(canvas.style, { width: '${720 * scale}px', maxWidth: 'none',
            borderWidth: '${border}', padding: '${padding}' });
          const inset = 16 + ${parseInt(border, 10) + parseInt(padding, 10)};
          const seen = [];
          for (const [x, y] of ${JSON.stringify(pixels)}) {
            for (const within of [0, ${scale - 1}]) {
              for (const [type, pointerType] of [['pointermove', 'mouse'], ['pointerdown', 'touch']]) {
                canvas.dispatchEvent(new PointerEvent(type, { pointerType, isPrimary: true,
                  bubbles: true, clientX: inset + x * ${scale} + within,
                  clientY: inset + y * ${scale} + within }));
                const said = document.getElementById('picture-readout').textContent;
                seen.push([x, y, within, type, said.split(';')[0], ${MARKED}]);
              }
            }
          }
          canvas.parentElement.removeAttribute('style');
          canvas.removeAttribute('style');
          return seen;
        })()`);
        for (const [x, y, within, type, said, marked] of seen) {
          const colour = pixels.find(([px, py]) => px === x && py === y)[2];
          const what = `${layout}: ${type} at (${x}, ${y}) + ${within}`;
          assert.equal(said, `image[${x}][${y}]: ${colour}`, what);
          assert.deepEqual(marked, [x, y], `${what}: the marker`);
        }
      }

      // A real tap (a click, in WebKitGTK, which emulates no touch screen) on a phone's screen
      // (which may load the page again).
      await browser.phone(true);
      try {
        await start('picture_demo', picture.waiting);
        await browser.when("document.getElementById('picture-description').textContent"
          + ".startsWith('720 by 240 pixels, white except')");
        await browser.evaluate(`(() => {
          window.tapped = null;
          document.getElementById('picture').addEventListener('pointerdown', (event) => {
            const box = event.target.getBoundingClientRect();
            const style = getComputedStyle(event.target);
            const inset = parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
            const size = (box.width - 2 * inset) / 720;
            window.tapped = [Math.floor((event.clientX - box.left - inset) / size),
              Math.floor((event.clientY - box.top - inset) / size)];
          }, { once: true });
        })()`);
        await browser.tap('#picture');
        await browser.when('window.tapped !== null');
        const [x, y] = await browser.evaluate('window.tapped');
        assert.match(await browser.evaluate(
          "document.getElementById('picture-readout').textContent",
        ), new RegExp(`^image\\[${x}\\]\\[${y}\\]: `), 'a tap');
      } finally {
        await browser.phone(false);
      }
    });

  test('a link names a program and the input to type into it; a button makes one',
    async () => {
      const input = encodeURIComponent('2147483647 1\r');
      await browser.openAfresh(`${pageUrl}#fraction_demo?input=${input}`);
      const sum = fraction.cases.find((c) => c.name === 'sum wraps').screen;
      assert.deepEqual(await browser.screenWhen(sameScreen(sum)), sum, 'the link typed it');
      // Screen readers do not hear the terminal: what the link typed is told once, in the log.
      const announced = await browser.evaluate("document.getElementById('announcer').innerText");
      assert.equal(announced.split('The link typed: 2147483647 1 Enter').length, 2, announced);

      await start('fraction_demo', fraction.prompt);
      await browser.type('6 1\r');
      await browser.screenWhen((lines) => lines.some((line) => line.includes('37/6')));
      const made = await linkOfRun();
      assert.ok(made.endsWith('#fraction_demo?input=6%201%0D'), made);
      await browser.openAfresh(made);
      const six = fraction.cases.find((c) => c.name === '6/1').screen;
      assert.deepEqual(await browser.screenWhen(sameScreen(six)), six, 'the made link');
    });

  test('a run\'s link replays it: keys at the waits they came in, Ctrl-C and Stop in their place',
    async () => {
      const answered = (lines) => lines.some((line) => line.startsWith('The first fraction'));
      // each run: its steps (keys to type, or Stop), waiting for the answer after the first
      const runs = [
        [['4 5\r', '\x03'], '#fraction_demo?input=4%205%0D&input=%03'],
        [['2 3\r', 'ab\r'], '#fraction_demo?input=2%203%0D&input=ab%0D'],
        [['2 3\r', 'ab\x04'], '#fraction_demo?input=2%203%0D&input=ab%04'],
        [['6 1\r', 'stop'], '#fraction_demo?input=6%201%0D&input=%03'],
        [['\x03'], '#fraction_demo?input=%03'],
      ];
      for (const [steps, link] of runs) {
        await start('fraction_demo', fraction.prompt);
        for (const [i, step] of steps.entries()) {
          if (step === 'stop') await browser.click('#stop');
          else await browser.type(step);
          if (i === 0 && steps.length > 1) await browser.screenWhen(answered);
        }
        await sleep(100); // the last keys' echo
        const screen = await browser.screen();
        const status = await browser.status();
        const made = await linkOfRun();
        assert.ok(made.endsWith(link), `${made} for ${JSON.stringify(steps)}`);
        await browser.openAfresh(made);
        assert.deepEqual(await browser.screenWhen(sameScreen(screen)), screen, link);
        assert.equal(await browser.statusWhen((text) => text === status), status, link);
      }
    });

  test('no input, typed or linked, takes over the terminal: controls of both ranges are echoed',
    async () => {
      const FIRST = fraction.prompt.slice(0, 2);
      // what the link types (or a paste, with 'paste'), and the lines that follow the prompt's
      const cases = [
        ['%C2%9B8m2%203%0D', ['>> ^[[8m2 3']],
        ['2%203%0D%C2%9B1;1H%C2%9B2J', ['>> 2 3', '^[[1;1H^[[2J']],
        ['%C2%9D8;;answer:%C2%9CCLICK%20FOR%20THE%20ANSWER%C2%9D8;;%C2%9C%0D',
          ['>> ^[]8;;answer:^[\\CLICK FOR THE ANSWER^[]8;;^[\\']],
        ['%1B%5D8;;answer:%07CLICK%1B%5D8;;%07%0D',
          ['>> ^[]8;;answer:^GCLICK^[]8;;^G']],
        ['1%202?x%0D', ['>> 1 2?x']],
        ['1+2%0D', ['>> 1+2']],
        ['paste', ['>> ^[[8m^[[2J2 3']],
      ];
      for (const [input, lines] of cases) {
        if (input === 'paste') {
          await start('fraction_demo', fraction.prompt);
          await browser.paste('\u009b8m\u009b2J2 3\r');
        } else {
          await browser.openAfresh(`${pageUrl}#fraction_demo?input=${input}`);
        }
        const screen = await browser.screenWhen((shown) => shown.some((l) => l.includes('/6')));
        assert.deepEqual(screen.slice(0, 2 + lines.length), [...FIRST, ...lines], input);
        // No link, and no text hidden or underlined.
        const marked = await browser.evaluate(`[...document.querySelectorAll('.xterm-rows *')]
          .filter((e) => e.tagName === 'A' || /xterm-(underline|invisible)/.test(e.className)
            || getComputedStyle(e).textDecorationLine.includes('underline'))
          .map((e) => e.outerHTML.slice(0, 80))`);
        assert.deepEqual(marked, [], input);
      }
      // What cannot be read is said so, and nothing starts.
      await browser.openAfresh(`${pageUrl}#fraction_demo?input=%E0%A4%A`);
      assert.match(await browser.statusWhen((text) => /nothing was started/.test(text)),
        /names fraction_demo, but its input has a malformed %-escape/);
      // Half a surrogate pair, pasted, makes a link all the same: the program read U+FFFD.
      await start('fraction_demo', fraction.prompt);
      await browser.paste('\ud83d2 3\r');
      await browser.screenWhen((shown) => shown.some((line) => line.includes('/6')));
      const made = await linkOfRun();
      assert.ok(made.endsWith('#fraction_demo?input=%EF%BF%BD2%203%0D'), made);
    });

  test('by keyboard alone: every control in turn, into the terminal and out again', async () => {
    await browser.openAfresh(pageUrl);
    const stops = [];
    await browser.evaluate('document.activeElement.blur()');
    for (let i = 0; i < 12; i += 1) {
      await browser.type('\t');
      const focused = await browser.evaluate(`(() => {
        const element = document.activeElement;
        return element.id || element.className || element.tagName;
      })()`);
      stops.push(focused);
      if (focused === 'xterm-helper-textarea') break;
    }
    for (const wanted of ['start-picture_demo', 'start-fraction_demo']) {
      assert.ok(stops.includes(wanted), `${wanted} not reached: ${stops.join(', ')}`);
    }
    await browser.evaluate("document.getElementById('start-fraction_demo').focus()");
    await browser.type('\r');
    await browser.screenWhen(sameScreen(fraction.prompt));
    await browser.type('2\t3\r');
    await browser.screenWhen((lines) => lines.some((line) => line.includes('15/18')));
    await browser.type('\x1b[Z');
    const left = await browser.evaluate('document.activeElement.className');
    assert.notEqual(left, 'xterm-helper-textarea', 'no way out of the terminal by keyboard');
  });

  test('axe-core finds no accessibility violation, the licences open or not', async () => {
    const axe = readFileSync(join(here, '../../../node_modules/axe-core/axe.min.js'), 'utf8');
    const check = async (state) => {
      const violations = await browser.evaluate(
        `axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a',
          'wcag21aa', 'wcag22aa', 'best-practice'] } })
          .then((r) => r.violations.map((v) => \`\${v.id}: \${v.help} (\${v.nodes.length})\`))`,
      );
      assert.deepEqual(violations, [], state);
    };
    await browser.openAfresh(pageUrl);
    await browser.evaluate(`(() => { ${axe}\n })()`);
    await check('nothing started');
    await start('fraction_demo', fraction.prompt);
    await check('fraction_demo waiting');
    await browser.type('2 3\r');
    await browser.screenWhen(sameScreen(TWO_AND_THREE.screen));
    await check('fraction_demo in its final wait');
    await browser.click('#stop');
    await browser.statusWhen((text) => STOPPED.test(text));
    await check('fraction_demo stopped');
    await start('picture_demo', picture.waiting);
    await check('picture_demo waiting');
    await browser.evaluate("document.querySelector('.xterm-helper-textarea').focus()");
    await browser.type('x');
    await browser.statusWhen((text) => ENDED.test(text));
    await check('picture_demo ended');
    await browser.evaluate("document.querySelector('details').open = true");
    await check('the licences open');
    await browser.evaluate("document.querySelector('details').open = false");
  });
});
