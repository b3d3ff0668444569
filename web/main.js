// The page: a terminal (xterm.js) and a button for each program. A button starts its program
// afresh in the terminal; Ctrl-C or the Stop button stops it, as the console's Ctrl-C does; the
// status line says how the program ended.
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { LineDiscipline } from './line_discipline.js';
import { ProgramStopped, WasiHost, hasPromiseIntegration, run } from './wasi.js';

const INTERRUPT = '\x03';
// picture_demo waits for one key; fraction_demo reads a line.
const KEY_MODE = { picture_demo: true, fraction_demo: false };

const terminal = new Terminal({
  convertEol: true, // the terminal's output processing: a line break starts a new line
  fontSize: 15,
  rows: 24,
  screenReaderMode: true,
});
const fit = new FitAddon();
terminal.loadAddon(fit);
const discipline = new LineDiscipline((text) => terminal.write(text));
const status = document.getElementById('status');
const stopButton = document.getElementById('stop');
let current = null; // { host, name, done }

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

async function start(name) {
  if (current) {
    current.host.stop();
    await current.done;
  }
  terminal.reset();
  discipline.reset(KEY_MODE[name]);
  const decoder = new TextDecoder();
  const host = new WasiHost(name, discipline, (bytes) => {
    discipline.shown(decoder.decode(bytes, { stream: true }));
    terminal.write(bytes);
  });
  const done = programs()
    .then((modules) => run(host, modules))
    .then(
      (exitStatus) => `${name} ended with exit status ${exitStatus}.`,
      (error) => (error instanceof ProgramStopped
        ? `${name} was stopped.`
        : `${name} failed: ${error.message}`),
    );
  current = { host, name, done };
  stopButton.disabled = false;
  say(`${name} is running.`);
  terminal.focus();
  const ending = await done;
  if (current && current.host === host) {
    current = null;
    stopButton.disabled = true;
    say(`${ending} Start it again, or the other program, with its button.`);
  }
}

function stop() {
  if (!current) return;
  if (!discipline.keyMode) discipline.show('^C'); // a cooked terminal echoes it
  current.host.stop();
}

terminal.onData((data) => {
  const interrupt = data.indexOf(INTERRUPT);
  if (interrupt < 0) {
    discipline.receive(data);
    return;
  }
  discipline.receive(data.slice(0, interrupt));
  stop();
});

for (const name of Object.keys(KEY_MODE)) {
  document.getElementById(name).addEventListener('click', () => start(name));
}
stopButton.addEventListener('click', () => {
  stop();
  terminal.focus();
});

terminal.open(document.getElementById('terminal'));
fit.fit();
window.addEventListener('resize', () => fit.fit());
// A link to the page with a program's name after # starts that program at once.
const named = decodeURIComponent(window.location.hash.slice(1));
if (named in KEY_MODE) start(named);
else say('Choose a program to start it.');
