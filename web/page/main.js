// The page: a terminal (xterm.js) and a button for each program. A button starts its program
// afresh in the terminal; Ctrl-C, Ctrl-\ or the Stop button stops it, as in a console; the
// status line says how the program ended. Beside the terminal, the running program's source,
// and picture_demo's picture as its memory holds it. An address that ends in #NAME starts that
// program, and #NAME?input=KEYS&input=KEYS... types the keys of a run into it, as a person
// would, at the waits they came in (run_link.js); &step=N opens the run stepped, paused at step
// N. The runs, stepped or not, are session.js's, and the views and the controls follow each
// run's events (run.js): this module holds the page, its elements, the address and the first
// frame.
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { Announcer } from './announcer.js';
import { Controls } from './controls.js';
import { PictureView } from './picture_view.js';
import { hasPromiseIntegration } from '../engine/wasi.js';
import { Locator } from '../engine/locator.js';
import { PageModules } from './page_modules.js';
import { readLink } from './run_link.js';
import { Session } from './session.js';
import { SourceView } from './source_view.js';
import { lineOfWait } from './stepped_run.js';
import { StepView } from './step_view.js';
import { TERMINAL_OPTIONS } from './terminal_options.js';

// The programs, and whether each takes single keys (picture_demo) or reads lines.
const KEY_MODES = new Map([['picture_demo', true], ['fraction_demo', false]]);

/** What the address names after #: a program by its exact, known name, and the keys to type
 * into it by wait, or why they cannot be typed ({ name, error }); null for anything else. */
function addressed() {
  const named = readLink(window.location.hash.slice(1));
  return named && KEY_MODES.has(named.name) ? named : null;
}

const terminal = new Terminal(TERMINAL_OPTIONS);
// Nothing on the screen is a link: a hyperlink's sequence (OSC 8), from a program's output or
// anywhere, is taken and dropped, and the text it marks shows as plain text.
terminal.parser.registerOscHandler(8, () => true);
const fit = new FitAddon();
terminal.loadAddon(fit);
const status = document.getElementById('status');
const say = (text) => { status.textContent = text; };
const startButton = (name) => document.getElementById(`start-${name}`);

// Where the program is in its source: from its call stack, mapped through the module's records.
// The engines with promise integration (Chromium's, Firefox's) give the byte offsets of
// WebAssembly frames, and so the line; the others (WebKit) give only the function.
const locator = new Locator(JSON.parse(document.getElementById('programs.lines').textContent),
  hasPromiseIntegration());
// What comes after the page's script (the notices, the source's markup) is there once the page
// is parsed.
const parsed = document.readyState === 'loading'
  ? new Promise((resolve) => { document.addEventListener('DOMContentLoaded', resolve); })
  : Promise.resolve();
const modules = new PageModules(document, parsed);
const stepper = () => modules.stepper();

// The terminal's frames come first: the rest waits until it has drawn what it was given, and
// until the page is parsed. An empty write's callback comes once the terminal has taken
// everything before it, and so after the terminal asked for the frame it draws in: the frame
// asked for here is the same or a later one, and the timer runs once that frame is painted.
// The empty write is made a task later: xterm.js parses a run's writes in the task that starts
// it at once only while no write waits before them, and one made there (at a link's first wait)
// would hold back the link's echo and the program's answer for a frame.
const drawn = (then) => setTimeout(() => terminal.write('', () => requestAnimationFrame(() => {
  setTimeout(() => parsed.then(then), 0);
})), 0);

const shownFirst = addressed()?.name ?? 'picture_demo';
const session = new Session({ terminal, keyModes: KEY_MODES, locator, stepper, say,
  moduleFor: (name, linked) => modules.moduleFor(name, linked), program: shownFirst });
const picture = new PictureView({
  canvas: document.getElementById('picture'),
  description: document.getElementById('picture-description'),
  readout: document.getElementById('picture-readout'),
  marker: document.getElementById('picture-marker'),
});
picture.draw(null);
const source = new SourceView({
  box: document.querySelector('.source-files'),
  markup: () => document.getElementById('source-markup'),
  note: document.getElementById('source-note'),
  writes: document.getElementById('writes'),
  exact: locator.exact,
  drawn,
  waits: document.getElementById('source-where'),
  // (WebKit's: the line found by stepping a run with the keys of the waits before it.)
  lineOfWait: locator.exact ? null : (run) => lineOfWait({ name: run.name, stepper,
    keyMode: KEY_MODES.get(run.name), byWait: run.keys.byWait.slice(0, -1) }),
});
source.showProgram(shownFirst);
const stepView = new StepView({
  section: document.getElementById('stepping'),
  move: (how, options) => session.move(how, options),
  toPicture: () => {
    const canvas = document.getElementById('picture');
    canvas.scrollIntoView({ block: 'nearest' });
    canvas.focus();
  },
});
const controls = new Controls({ session, say, startButton, terminal, fit, elements: {
  stop: document.getElementById('stop'),
  link: document.getElementById('link'),
  linkBox: document.getElementById('run-link'),
  address: document.getElementById('run-address'),
  terminal: document.getElementById('terminal'),
  workspace: document.querySelector('.workspace'),
} });
const announcer = new Announcer(document.getElementById('announcer'));
for (const view of [announcer, source, picture, stepView, controls]) session.loadView(view);

/** Starts the program afresh, to type a link's keys into it at its waits, and puts the focus
 * in the terminal, scrolled into view; with scroll false, without scrolling (which would lay out
 * the whole page before its first frame). */
function start(name, inputs = [], { scroll = true } = {}) {
  session.start(name, inputs);
  if (scroll) {
    // The whole terminal comes into view (WebKit scrolls to its focused text area only at
    // times), and xterm.js, which draws nothing while it is out of view, draws the program.
    document.getElementById('terminal').scrollIntoView({ block: 'nearest' });
    terminal.focus();
  } else {
    terminal.textarea.focus({ preventScroll: true });
  }
}
for (const name of KEY_MODES.keys()) {
  startButton(name).addEventListener('click', () => start(name));
}

terminal.onData((data) => session.receive(data));
// Keys the terminal leaves to the browser: Ctrl+V pastes (the terminal would send it as a
// control character), and Shift+Tab moves focus out of the terminal; Tab is input while a
// program runs, and moves focus on when none does (there is nothing to type it into). F2 moves
// focus to the stepping controls, which Tab cannot reach while a program runs.
terminal.attachCustomKeyEventHandler((event) => {
  const plain = !event.altKey && !event.metaKey;
  const paste = plain && event.ctrlKey && !event.shiftKey && event.code === 'KeyV';
  // (By its key code: WebKitGTK names the key of Shift+Tab "Unidentified".)
  const tab = plain && !event.ctrlKey && event.keyCode === 9;
  const leave = tab && (event.shiftKey || !session.running);
  const toStepping = plain && !event.ctrlKey && !event.shiftKey && event.key === 'F2';
  if (toStepping && event.type === 'keydown') {
    event.preventDefault();
    stepView.focusControls();
  }
  return !paste && !leave && !toStepping;
});
// The link to the source moves focus there without changing the address, which names the run.
document.querySelector('.skip-link').addEventListener('click', (event) => {
  event.preventDefault();
  document.getElementById('source-files').focus();
});
// A page that is left for good stops its program: one that waits holds its stack, which would
// keep the whole page in memory. A page kept for the back button keeps it.
window.addEventListener('pagehide', (event) => {
  if (!event.persisted) session.stop();
});

terminal.open(document.getElementById('terminal'));
fit.fit();
window.addEventListener('resize', () => fit.fit());

/** Starts the run the address names, if it names one (stepped, if it names a step); says why
 * not if its input is unreadable. */
function startNamed(named, options) {
  if (named?.error) {
    say(`The address names ${named.name}, but ${named.error}: nothing was started.`);
  } else if (named?.step) {
    session.step(named.name, named.inputs, { step: named.step, after: named.after });
  } else if (named) {
    start(named.name, named.inputs, options);
  }
  return named !== null;
}

// At the page's start the terminal is near the top: nothing needs scrolling.
if (!startNamed(addressed(), { scroll: false })) say('Choose a program to start it.');
window.addEventListener('hashchange', () => startNamed(addressed()));

// The page's first frame waits for this element (the rel=expect link in the page's head): it
// comes now, with the first words of the program started above, before the browser
// parses the rest of the page. Were the script to fail before here, the frame would come once
// the page is parsed.
const firstFrame = document.createElement('span');
firstFrame.id = 'first-frame';
firstFrame.hidden = true;
document.body.append(firstFrame);
