// The two ways the page tests drive a real browser, behind one small interface: puppeteer-core
// for Chromium (DevTools protocol) and Firefox (WebDriver BiDi), selenium-webdriver for WebKit
// (WebKitGTK's WebKitWebDriver and MiniBrowser). None of them downloads a browser: they start
// Debian's.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { format } from 'node:url';
import puppeteer from 'puppeteer-core';
import { Builder, By, Key, Origin } from 'selenium-webdriver';

/** The terminal's rows as text (a script for the page). */
export const SCREEN = `[...document.querySelectorAll('.xterm-rows > div')]
  .map((row) => row.textContent.replace(/\\u00a0/g, ' ').trimEnd())`;

/** The screen's lines: the rows that SCREEN read, without the empty ones at the bottom. */
export function screenLines(rows) {
  const lines = [...rows];
  while (lines.length && !lines[lines.length - 1]) lines.pop();
  return lines;
}

// Keys by the characters a terminal sends for them.
// Control characters come from Ctrl and a key.
const CONTROL_KEYS = {
  '\x03': 'c', '\x04': 'd', '\x08': 'h', '\x12': 'r', '\x15': 'u', '\x17': 'w', '\x1a': 'z',
  '\x1c': '\\',
};
const PUPPETEER_KEYS = {
  '\r': ['Enter'], '\t': ['Tab'], '\x7f': ['Backspace'], '\x1b': ['Escape'],
  '\x1b[A': ['ArrowUp'], '\x1b[C': ['ArrowRight'], '\x1bOP': ['F1'], '\x1bOQ': ['F2'],
  '\x1b[Z': ['Shift', 'Tab'],
  ...Object.fromEntries(Object.entries(CONTROL_KEYS).map(([c, key]) => [c, ['Control', key]])),
};
const WEBDRIVER_KEYS = {
  '\r': Key.ENTER, '\t': Key.TAB, '\x7f': Key.BACK_SPACE, '\x1b': Key.ESCAPE,
  '\x1b[A': Key.ARROW_UP, '\x1b[C': Key.ARROW_RIGHT, '\x1bOP': Key.F1, '\x1bOQ': Key.F2,
  '\x1b[Z': Key.chord(Key.SHIFT, Key.TAB),
  ...Object.fromEntries(Object.entries(CONTROL_KEYS)
    .map(([c, key]) => [c, Key.chord(Key.CONTROL, key)])),
};

/** The keys in a string of terminal input, longest first: escape sequences are one key. */
export function keysOf(input) {
  const keys = [];
  for (let at = 0; at < input.length;) {
    const sequence = ['\x1b[A', '\x1b[C', '\x1bOP', '\x1bOQ', '\x1b[Z']
      .find((s) => input.startsWith(s, at));
    keys.push(sequence ?? input[at]);
    at += (sequence ?? input[at]).length;
  }
  return keys;
}

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// The least version of each browser that the tests can drive (docs/page.md). Firefox before 144
// does not know WebDriver BiDi's emulation.setScreenOrientationOverride, which puppeteer sends
// to size the page; for Chromium (the DevTools protocol) and WebKitGTK (classic WebDriver) the
// tests need nothing newer than the page itself does.
export const LEAST_VERSIONS = {
  chromium: { name: 'Chromium', least: '109' },
  firefox: { name: 'Firefox', least: '144' },
  webkit: { name: 'WebKitGTK', least: '2.38' },
};

/** Whether a dotted version (its numbers; "153.9.0esr" is 153.9.0) is older than least. */
export function olderThan(version, least) {
  const numbers = (text) => text.split('.').map((part) => parseInt(part, 10) || 0);
  const have = numbers(version);
  const wanted = numbers(least);
  for (let at = 0; at < Math.max(have.length, wanted.length); at += 1) {
    if ((have[at] ?? 0) !== (wanted[at] ?? 0)) return (have[at] ?? 0) < (wanted[at] ?? 0);
  }
  return false;
}

/** The line that says a browser is too old for the tests, or null if it is not. */
export function tooOld(engine, version) {
  const { name, least } = LEAST_VERSIONS[engine];
  return olderThan(version, least)
    ? `${name} ${version} is older than ${least}, the least version the page's tests can drive`
    : null;
}

/** Ends the test run with one line where the browser is too old; the browser is closed first,
 * since the driver's first commands would otherwise fail in ways that leave the tests waiting. */
async function requireVersion(engine, version, close) {
  const line = tooOld(engine, version);
  if (line) {
    await close();
    console.error(line);
    process.exit(1);
  }
}

// Servers of the tests' own (the WebDriver, a static host for the page) listen on this machine's
// loopback interface only.
export const LOOPBACK = '127.0.0.1';

/** The address of a server of the tests' own on the loopback interface, at port. */
export function loopbackAddress(port) {
  return format({ protocol: 'http', hostname: LOOPBACK, port });
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => { server.listen(0, LOOPBACK, resolve); });
  const { port } = server.address();
  await new Promise((resolve) => { server.close(resolve); });
  return port;
}

/** The processes of a tree, from /proc: pid, with each one's user and system CPU ticks. */
function processTree(root) {
  const children = new Map();
  const times = new Map();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const fields = readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
      times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Map();
  const pending = [root];
  while (pending.length) {
    const pid = pending.pop();
    tree.set(pid, times.get(pid) ?? 0);
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}

/** The CPU time (seconds) of a process and all its descendants, from /proc. */
export function cpuSeconds(root) {
  let ticks = 0;
  for (const processTicks of processTree(root).values()) ticks += processTicks;
  return ticks / 100; // USER_HZ
}

/** The resident memory (bytes) of a process and all its descendants, from /proc. */
export function memoryOf(root) {
  let bytes = 0;
  for (const pid of processTree(root).keys()) {
    try {
      const rss = readFileSync(`/proc/${pid}/statm`, 'utf8').split(' ')[1];
      bytes += Number(rss) * 4096;
    } catch {
      // gone meanwhile
    }
  }
  return bytes;
}

class PuppeteerBrowser {
  static async launch(engine) {
    const options = engine === 'firefox'
      ? { browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true }
      : {
        executablePath: '/usr/bin/chromium',
        headless: true,
        // No connections of its own: this machine's network is closed.
        args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
          '--disable-component-update', '--no-first-run', '--disable-sync'],
      };
    const self = new PuppeteerBrowser();
    self.engine = engine;
    self.browser = await puppeteer.launch(options);
    // "Chrome/156.0.8078.149", "firefox/153.9.0"
    const version = (await self.browser.version()).split('/').pop();
    await requireVersion(engine, version, () => self.browser.close());
    self.page = await self.browser.newPage();
    self.errors = [];
    self.page.on('pageerror', (error) => self.errors.push(String(error)));
    await self.page.setViewport({ width: 1000, height: 900 });
    return self;
  }

  pid() { return this.browser.process().pid; }

  async open(url) { await this.page.goto(url); }

  async evaluate(source) { return this.page.evaluate(source); }

  async click(selector) { await this.page.click(selector); }

  /** Makes the viewport a phone's (touch screen included), or the desktop's again. */
  async phone(on) {
    await this.page.setViewport(on
      ? { width: 375, height: 740, isMobile: true, hasTouch: true }
      : { width: 1000, height: 900 });
  }

  /** Makes the viewport this size. */
  async size(width, height) { await this.page.setViewport({ width, height }); }

  async tap(selector) { await this.page.tap(selector); }

  /** Moves the mouse to a point of the viewport, as a person's mouse does. */
  async pointTo(x, y) { await this.page.mouse.move(x, y); }

  /** Collects garbage in the page now (Chromium's DevTools protocol; Firefox has no way). */
  get collectGarbage() {
    if (this.engine !== 'chromium') return null;
    return async () => {
      const session = await this.page.createCDPSession();
      await session.send('HeapProfiler.collectGarbage');
      await session.detach();
    };
  }

  /** Puts the page in forced colours (a high-contrast theme), or out of them (Chromium's
   * DevTools protocol emulates them; Firefox's WebDriver BiDi has no way). */
  get forcedColors() {
    if (this.engine !== 'chromium') return null;
    return async (on) => {
      // (The emulation lasts as long as the session that asked for it.)
      this.emulation ??= await this.page.createCDPSession();
      await this.emulation.send('Emulation.setEmulatedMedia',
        { features: [{ name: 'forced-colors', value: on ? 'active' : 'none' }] });
    };
  }

  async type(input) {
    for (const key of keysOf(input)) {
      const press = PUPPETEER_KEYS[key];
      if (!press) await this.page.keyboard.type(key);
      else if (press.length === 1) await this.page.keyboard.press(press[0]);
      else {
        await this.page.keyboard.down(press[0]);
        await this.page.keyboard.press(press[1]);
        await this.page.keyboard.up(press[0]);
      }
    }
  }

  async screenshot(path) { await this.page.screenshot({ path }); }

  async close() { await this.browser.close(); }
}

class WebKitBrowser {
  static async launch() {
    const self = new WebKitBrowser();
    const port = await freePort();
    self.driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
    self.errors = [];
    for (let tries = 0; ; tries += 1) {
      try {
        self.session = await new Builder()
          .usingServer(loopbackAddress(port))
          .withCapabilities({
            browserName: 'MiniBrowser',
            'webkitgtk:browserOptions': {
              binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
              args: ['--automation', '--geometry=1000x900'],
            },
          })
          .build();
        break;
      } catch (error) {
        if (tries > 50) throw error;
        await sleep(200);
      }
    }
    const version = (await self.session.getCapabilities()).get('browserVersion');
    await requireVersion('webkit', version, () => self.close());
    return self;
  }

  pid() { return this.driver.pid; }

  async open(url) { await this.session.get(url); }

  async evaluate(source) {
    return this.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${source})).then(done, (e) => done(String(e)));`,
    );
  }

  async click(selector) {
    await this.session.executeScript(`document.querySelector(${JSON.stringify(selector)}).click()`);
  }

  /** A phone-sized window (WebKitGTK's has no touch screen to emulate: taps are clicks). */
  async phone(on) {
    await this.size(...(on ? [375, 740] : [1000, 900]));
  }

  /** Makes the window this size. */
  async size(width, height) { await this.session.manage().window().setRect({ width, height }); }

  async tap(selector) {
    await (await this.session.findElement(By.css(selector))).click();
  }

  async pointTo(x, y) {
    await this.session.actions().move({ x, y, origin: Origin.VIEWPORT }).perform();
  }

  async type(input) {
    const target = await this.session.switchTo().activeElement();
    for (const key of keysOf(input)) await target.sendKeys(WEBDRIVER_KEYS[key] ?? key);
  }

  async screenshot(path) {
    writeFileSync(path, await this.session.takeScreenshot(), 'base64');
  }

  async close() {
    await this.session.quit();
    this.driver.kill();
  }
}

/** A browser of the engine (chromium, firefox or webkit), with the page's helpers. */
export async function launch(engine) {
  const browser = engine === 'webkit'
    ? await WebKitBrowser.launch()
    : await PuppeteerBrowser.launch(engine);
  browser.screen = async () => screenLines(await browser.evaluate(SCREEN));
  browser.status = () => browser.evaluate("document.getElementById('status').textContent");
  /** Loads the page anew (a change of the address's fragment alone would not). */
  browser.openAfresh = async (url) => {
    await browser.open('about:blank');
    await browser.open(url);
  };
  /** Pastes text into the terminal, as the browser does for Ctrl+V. */
  // (Firefox leaves out the data given to a ClipboardEvent made by a script: it is set on the
  // event itself.)
  browser.paste = (text) => browser.evaluate(`(() => {
    const data = new DataTransfer();
    data.setData('text/plain', ${JSON.stringify(text)});
    const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'clipboardData', { value: data });
    document.querySelector('.xterm-helper-textarea').dispatchEvent(event);
  })()`);
  /** Waits until holds(screen) or a minute passes; returns the last screen. */
  browser.screenWhen = async (holds) => {
    let lines = [];
    for (const deadline = Date.now() + 60000; Date.now() < deadline; await sleep(50)) {
      lines = await browser.screen();
      if (holds(lines)) break;
    }
    return lines;
  };
  /** Waits until an expression of the page is true, or a minute passes. */
  browser.when = async (expression) => {
    for (const deadline = Date.now() + 60000; Date.now() < deadline; await sleep(50)) {
      if (await browser.evaluate(expression)) return true;
    }
    return false;
  };
  browser.statusWhen = async (holds) => {
    let text = '';
    for (const deadline = Date.now() + 60000; Date.now() < deadline; await sleep(50)) {
      text = await browser.status();
      if (holds(text)) break;
    }
    return text;
  };
  return browser;
}

export { sleep };
