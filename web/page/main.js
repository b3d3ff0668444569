// The page: a terminal (xterm.js) and a button for each program. A button starts its program
// afresh in the terminal; Ctrl-C, Ctrl-\ or the Stop button stops it, as in a console; the
// status line says how the program ended. Beside the terminal, the running program's source,
// and picture_demo's picture as its memory holds it. An address that ends in #NAME starts that
// program, and #NAME?input=KEYS&input=KEYS... types the keys of a run into it, as a person
// would, at the waits they came in (run_link.js). One run's wiring is session.js's; the views follow
// its events. A run can be stepped instead (step_session.js): the terminal, the source, the list
// of writes and the picture then show the state at the step, and the address's &step=N opens a
// run paused at step N.
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { Announcer } from './announcer.js';
import { PictureView } from './picture_view.js';
import { compileBlocks } from '../engine/program_module.js';
import { hasPromiseIntegration } from '../engine/wasi.js';
import { Locator } from '../engine/locator.js';
import { linkOf, readLink } from './run_link.js';
import { Session } from './session.js';
import { SourceView } from './source_view.js';
import { StepSession } from './step_session.js';
import { StepView } from './step_view.js';
import { TERMINAL_OPTIONS } from './terminal_options.js';

// The programs, and whether each takes single keys (picture_demo) or reads lines.
const KEY_MODES = new Map([['picture_demo', true], ['fraction_demo', false]]);

const terminal = new Terminal(TERMINAL_OPTIONS);
// Nothing on the screen is a link: a hyperlink's sequence (OSC 8), from a program's output or
// anywhere, is taken and dropped, and the text it marks shows as plain text.
terminal.parser.registerOscHandler(8, () => true);
const fit = new FitAddon();
terminal.loadAddon(fit);
const status = document.getElementById('status');
const stopButton = document.getElementById('stop');
const announcer = new Announcer(document.getElementById('announcer'));
const startButton = (name) => document.getElementById(`start-${name}`);
const linkButton = document.getElementById('link');
const picture = new PictureView({
  canvas: document.getElementById('picture'),
  description: document.getElementById('picture-description'),
  readout: document.getElementById('picture-readout'),
  marker: document.getElementById('picture-marker'),
});
picture.show(null);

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
// Both programs are in the page as one module (it runs the program its first argument names),
// LZ4-compressed and base64-encoded in blocks before the script, with its decoder. It is
// compiled once, at once, the first time a program starts.
let compiled = null;
const blocks = (name) => document.querySelectorAll(`script[data-module="${name}"]`);
function programs() {
  compiled ??= compileBlocks(blocks('programs'), blocks('lz4_frame'));
  return compiled;
}
// What each program writes before its first wait, as the page's build found it. The program the
// address names is started by the page's script, before the page's first frame; decoding and
// compiling the module and running the program to its first wait would keep that frame back
// (some 20 ms in Firefox, 8 in Chromium). So its first words are shown at once, and the program
// starts once the frame with them is painted; the runner checks its words against them.
const firstWordsOf = new Map(Object.entries(
  JSON.parse(document.getElementById('first-words').textContent),
).map(([name, text]) => [name, new TextEncoder().encode(text)]));
const painted = () => new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(resolve, 0));
});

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

const source = new SourceView({
  box: document.querySelector('.source-files'),
  markup: () => document.getElementById('source-markup'),
  note: document.getElementById('source-note'),
  writes: document.getElementById('writes'),
  exact: locator.exact,
  drawn,
  waits: document.getElementById('source-where'),
  // (WebKit's: the line found by stepping a run with the keys of the waits before it.)
  lineOfWait: locator.exact ? null
    : (run) => stepping.lineOfWait(run.name, session.typed.byWait.slice(0, -1)),
});
source.show(runInAddress()?.name ?? 'picture_demo');

function say(text) {
  status.textContent = text;
}

/** The module for a run, and the first words to show before it runs: only the page's first
 * start waits for a frame; after it, the module is there at once. A link that types keys at the
 * first wait is opened for the program's answer to them: that run starts at once, in the task
 * that starts it, and the first frame shows what the program wrote and answered by then. */
function moduleFor(name, linked) {
  const firstWords = compiled === null && !linked ? firstWordsOf.get(name) : undefined;
  return { module: firstWords ? painted().then(programs) : programs(), firstWords };
}

const session = new Session({ terminal, keyModes: KEY_MODES, locator, moduleFor });
session.loadView(announcer);
session.loadView(source);
session.loadView(picture);
// The page's controls follow each run too.
session.loadView({
  activate(run) {
    run.onStarted(() => {
      linkButton.disabled = false;
      document.getElementById('run-link').hidden = true;
      stopButton.disabled = false;
      say(`${run.name} is running.`);
    });
    run.onEnded((how) => {
      stopButton.disabled = !stepping.active;
      if (stepping.active) return; // the page steps a run now, which says how it stands
      say(`${how} Start it again, or the other program, with its button.`);
      if (session.running) return; // another program takes its place
      // Focus that was in the terminal, on Stop (now disabled) or nowhere goes to the
      // program's button, from where it can be started again.
      const focused = document.activeElement;
      if (!focused || focused === document.body || focused === stopButton
        || document.getElementById('terminal').contains(focused)) {
        startButton(run.name).focus();
      }
    });
  },
});

/** Starts the program afresh, to type a link's keys into it at its waits, and puts the focus
 * in the terminal, scrolled into view; with scroll false, without scrolling (which would lay out
 * the whole page before its first frame). */
function start(name, inputs = [], { scroll = true } = {}) {
  stepping.end();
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

terminal.onData((data) => {
  if (stepping.active) stepping.receive(data);
  else session.receive(data);
});
// The link of the current run: its program and what was typed into it. It goes into the
// address bar too, without starting anything again. Should that fail, the status line says so.
linkButton.addEventListener('click', () => {
  try {
    const { name, byWait, at } = stepping.active ? stepping.link
      : { name: session.program ?? source.program, byWait: session.typed.byWait, at: null };
    const address = new URL(window.location.href);
    address.hash = linkOf(name, byWait, at);
    window.history.replaceState(null, '', address.href);
    const shown = document.getElementById('run-address');
    shown.value = address.href;
    document.getElementById('run-link').hidden = false;
    shown.focus();
    shown.select();
  } catch (error) {
    say(`No link could be made: ${error.message}`);
  }
});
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

for (const name of KEY_MODES.keys()) {
  startButton(name).addEventListener('click', () => start(name));
}
// The Stop button stands for Ctrl-C, in the run's link too.
// While a run is stepped, it ends the stepping.
stopButton.addEventListener('click', () => {
  if (stepping.active) {
    stepping.end();
    say('Stepping ended. Start a program, or step through one again.');
  } else {
    session.interrupt();
  }
});
// A page that is left for good stops its program. A program that waits holds its stack, and
// that kept the whole page in memory after it was gone: after some 120 loads in one tab,
// Chromium refused the next one the module's memory. A page kept for the back button keeps it.
window.addEventListener('pagehide', (event) => {
  if (!event.persisted) session.stop();
});

// Stepping: the stepping module and its records come after the page's script, and are decoded
// and compiled the first time a run is stepped.
let stepper = null;
const stepperReady = () => {
  stepper ??= parsed.then(async () => ({
    module: await compileBlocks(blocks('programs_step'), blocks('lz4_frame')),
    records: JSON.parse(document.getElementById('programs.steps').textContent),
  }));
  return stepper;
};
const stepView = new StepView({
  section: document.getElementById('stepping'),
  move: (how, options) => stepping.move(how, options),
  showPicture: () => {
    const canvas = document.getElementById('picture');
    canvas.scrollIntoView({ block: 'nearest' });
    canvas.focus();
  },
});
const stepping = new StepSession({
  terminal,
  keyModes: KEY_MODES,
  stepper: stepperReady,
  session,
  source,
  picture,
  view: stepView,
  say,
  began: () => {
    layOutForStepping(true);
    stopButton.disabled = false;
    linkButton.disabled = false;
    document.getElementById('run-link').hidden = true;
  },
  ended: () => {
    layOutForStepping(false);
    stopButton.disabled = !session.running;
  },
});

/** Lays the page out for stepping, or not (page.css): the terminal takes the rows of its box
 * (its own again after stepping), and on a wide screen, where the stepping's controls, source
 * and state fill a screen, the page scrolls to them. */
function layOutForStepping(on) {
  document.body.classList.toggle('stepped', on);
  if (!on) terminal.resize(terminal.cols, TERMINAL_OPTIONS.rows);
  fit.fit();
  if (on && window.matchMedia('(min-width: 64rem)').matches) {
    document.querySelector('.workspace').scrollIntoView({ block: 'start' });
  }
}

terminal.open(document.getElementById('terminal'));
fit.fit();
window.addEventListener('resize', () => fit.fit());

/** What the address names after #: a program by its exact, known name, and the keys to type
 * into it by wait, or why they cannot be typed ({ name, error }); null for anything else. */
function runInAddress() {
  const run = readLink(window.location.hash.slice(1));
  return run && KEY_MODES.has(run.name) ? run : null;
}

/** Starts the run the address names, if it names one (stepped, if it names a step); says why
 * not if its input is unreadable. */
function startNamed(run, options) {
  if (run?.error) say(`The address names ${run.name}, but ${run.error}: nothing was started.`);
  else if (run?.step) stepping.begin(run.name, run.inputs, { step: run.step, after: run.after });
  else if (run) start(run.name, run.inputs, options);
  return run !== null;
}

// At the page's start the terminal is near the top: nothing needs scrolling.
if (!startNamed(runInAddress(), { scroll: false })) say('Choose a program to start it.');
window.addEventListener('hashchange', () => startNamed(runInAddress()));

// The page's first frame waits for this element (the rel=expect link in the page's head): it
// comes now, with the first words of the program started above, before the browser
// parses the rest of the page. Were the script to fail before here, the frame would come once
// the page is parsed.
const firstFrame = document.createElement('span');
firstFrame.id = 'first-frame';
firstFrame.hidden = true;
document.body.append(firstFrame);
