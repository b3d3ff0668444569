// The page: a terminal (xterm.js) and a button for each program. A button starts its program
// afresh in the terminal; Ctrl-C, Ctrl-\ or the Stop button stops it, as in a console; the
// status line says how the program ended. An address that ends in #NAME starts that program.
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { Announcer } from './announcer.js';
import { Runner } from './runner.js';
import { ProgramStopped, WasiHost, hasPromiseIntegration, run } from './wasi.js';

// The programs, and whether each takes single keys (picture_demo) or reads lines.
const KEY_MODES = new Map([['picture_demo', true], ['fraction_demo', false]]);

const terminal = new Terminal({
  convertEol: true, // the terminal's output processing: a line break starts a new line
  fontSize: 15,
  rows: 24,
});
const fit = new FitAddon();
terminal.loadAddon(fit);
const status = document.getElementById('status');
const stopButton = document.getElementById('stop');
const announcer = new Announcer(document.getElementById('announcer'));
const startButton = (name) => document.getElementById(`start-${name}`);

// Both programs are in the page as one module (it runs the program its first argument names),
// gzip-compressed and base64-encoded, in two variants; the one this browser runs is compiled
// once.
const variant = hasPromiseIntegration() ? 'promising' : 'asyncified';
let compiled = null;
async function programs() {
  if (!compiled) {
    const text = document.getElementById(`programs.${variant}`).textContent.trim();
    const bytes = Uint8Array.from(atob(text), (character) => character.charCodeAt(0));
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    compiled = new Response(stream).arrayBuffer().then((wasm) => WebAssembly.compile(wasm));
  }
  return { [variant]: await compiled };
}

function say(text) {
  status.textContent = text;
}

function launch(name, input, output) {
  const host = new WasiHost(name, input, output);
  const ended = programs()
    .then((modules) => run(host, modules))
    .then(
      (exitStatus) => `${name} ended with exit status ${exitStatus}.`,
      (error) => (error instanceof ProgramStopped
        ? `${name} was stopped.`
        : `${name} failed: ${error.message}`),
    );
  return { stop: () => host.stop(), ended };
}

const runner = new Runner({
  terminal,
  keyModes: KEY_MODES,
  launch,
  events: {
    started(name) {
      announcer.clear();
      stopButton.disabled = false;
      say(`${name} is running.`);
    },
    output: (text) => announcer.say(text),
    ended(name, how) {
      stopButton.disabled = true;
      say(`${how} Start it again, or the other program, with its button.`);
      if (runner.running) return; // another program takes its place
      // Focus that was in the terminal, on Stop (now disabled) or nowhere goes to the
      // program's button, from where it can be started again.
      const focused = document.activeElement;
      if (!focused || focused === document.body || focused === stopButton
        || document.getElementById('terminal').contains(focused)) {
        startButton(name).focus();
      }
    },
  },
});

function start(name) {
  runner.start(name);
  terminal.focus();
}

terminal.onData((data) => runner.receive(data));
// Keys the terminal leaves to the browser: Ctrl+V pastes (the terminal would send it as a
// control character), and Shift+Tab moves focus out of the terminal (Tab itself is input).
terminal.attachCustomKeyEventHandler((event) => {
  const plain = !event.altKey && !event.metaKey;
  const paste = plain && event.ctrlKey && !event.shiftKey && event.code === 'KeyV';
  // (By its key code: WebKitGTK names the key of Shift+Tab "Unidentified".)
  const leave = plain && !event.ctrlKey && event.shiftKey && event.keyCode === 9;
  return !paste && !leave;
});

for (const name of KEY_MODES.keys()) {
  startButton(name).addEventListener('click', () => start(name));
}
stopButton.addEventListener('click', () => runner.stop());

terminal.open(document.getElementById('terminal'));
fit.fit();
window.addEventListener('resize', () => fit.fit());

/** The program that the address names after #: only an exact, known name. */
function programInAddress() {
  let name;
  try {
    name = decodeURIComponent(window.location.hash.slice(1));
  } catch {
    return null; // a malformed escape names nothing
  }
  return KEY_MODES.has(name) ? name : null;
}

const named = programInAddress();
if (named) start(named);
else say('Choose a program to start it.');
window.addEventListener('hashchange', () => {
  const name = programInAddress();
  if (name) start(name);
});
