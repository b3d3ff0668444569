// The page's runs, one at a time, stepped or not, and the views that follow them (run.js).
// A run of a program is wired here: the runner gives it the terminal, the WASI host runs the
// program, a link's keys are typed at the waits they came in, and what was typed is kept by wait
// for the run's link. A stepped run (stepped_run.js) takes the place of the run before it, whose
// keys so far it is typed, and ends when a run starts.
import { exportsStorage, storageBytes } from '../engine/program_storage.js';
import { ProgramStopped, WasiHost, run as execute } from '../engine/wasi.js';
import { PICTURE_BYTES } from './picture_view.js';
import { Run, Views, exitedWith } from './run.js';
import { RunKeys } from './run_link.js';
import { Runner } from './runner.js';
import { SteppedRun } from './stepped_run.js';

/** The program's call stack now. Its own frames may lie under many of the C++ library's (V8
 * keeps 10 by default). */
function callStack() {
  const kept = Error.stackTraceLimit;
  Error.stackTraceLimit = 200;
  const { stack } = new Error();
  Error.stackTraceLimit = kept;
  return stack;
}

/** A run of a program that is not stepped: where it is, and what its memory holds. */
export class ProgramRun extends Run {
  constructor(name, host, keys) {
    super(name);
    this.host = host;
    this.keys = keys;
    this.module = null; // the compiled module, once it is there
  }

  /** The picture in the program's memory now (PICTURE_BYTES, a copy), where its module exports
   * the storage that holds it; otherwise, or while it has no memory, null. */
  picture() {
    return this.hasStorage ? this.storage(PICTURE_BYTES) : null;
  }

  /** Whether the program still waits at the place. */
  waitsAt(place) {
    return this.host.place === place && !this.host.stopped;
  }

  /** Whether the program keeps storage whose address its module exports, as NAME_storage after
   * the program's name. Known once the module is compiled. */
  get hasStorage() {
    return this.module !== null && exportsStorage(this.module, this.name);
  }

  /** A copy of the first length bytes of that storage, or null while the program has no memory
   * (or keeps no such storage). */
  storage(length) {
    return storageBytes(this.host.exports, this.name, length)?.slice() ?? null;
  }
}

export class Session {
  /**
   * terminal, keyModes: as the Runner takes them.
   * locator: { locate(stack) }, the place of the program from its call stack.
   * moduleFor(name, linked): { module: Promise of the compiled module, firstWords: the bytes the
   *   program writes first, to show at once, or undefined }; linked: whether a link types
   *   keys at the program's first wait.
   * stepper(): a promise of { module, debugInfo }, the stepping module compiled and its
   *   debugging records, for a stepped run.
   * say(text): the status line. program: the program shown before any run.
   * Host: the WASI host (engine/wasi.js's, unless given).
   */
  constructor({ terminal, keyModes, locator, moduleFor, stepper = null, say = () => {},
    program = null, Host = WasiHost }) {
    Object.assign(this, { terminal, keyModes, locator, moduleFor, stepper, say, Host });
    this.views = new Views();
    this.current = null; // the run the views follow
    this.stepped = null; // the stepped run, if there is one
    this.shown = program; // the program of the latest run
    this.typed = new RunKeys(); // what was typed into the latest run that is not stepped
    this.runner = new Runner({
      terminal,
      keyModes,
      launch: (name, input, output) => this.launch(name, input, output),
      events: {
        started: () => this.current.emit('started'),
        output: (text, pieces) => this.current.emit('output', text, pieces),
        ended: (name, how) => this.end(how),
      },
    });
  }

  /** Adds a view: { activate(run), dispose() }, activated with each run from the next on. */
  loadView(view) {
    this.views.load(view);
  }

  /** Whether a program runs (or is about to), not stepped. */
  get running() {
    return this.runner.running;
  }

  /** Whether a run, stepped or not, takes the place of the one that ends now. */
  get replaced() {
    return this.running || this.stepped !== null;
  }

  /** The name of the program that runs, if one does. */
  get program() {
    return this.runner.current?.name;
  }

  /** The link of the latest run: { name, byWait, at }, at where a stepped run stands. */
  get link() {
    return this.stepped?.link
      ?? { name: this.program ?? this.shown, byWait: this.typed.byWait, at: null };
  }

  /** Starts the program afresh, to type a link's keys (inputs, by wait) into it at its waits. */
  start(name, inputs = []) {
    this.endStepping();
    this.shown = name;
    this.typed = new RunKeys(inputs);
    return this.runner.start(name);
  }

  /** Steps through a run of the program, with keys typed at its waits (a link's, or those of
   * the run it takes the place of), opened at `at`: { step, after } (stepped_run.js). */
  async step(name, inputs = [], at = undefined) {
    const stepped = new SteppedRun({ name, inputs, at, keyMode: this.keyModes.get(name),
      stepper: this.stepper, screen: this.runner, say: this.say });
    this.endStepping(stepped);
    const stopped = this.stop();
    this.shown = name;
    await stopped;
    if (this.stepped !== stepped) return;
    this.current = stepped;
    this.views.follow(stepped);
    stepped.emit('started');
    await stepped.open();
  }

  /** A move asked for by the step view (stepped_run.js). With no run stepped, any move starts
   * one of the program shown, with the keys typed into it if it runs. */
  move(how, options) {
    if (this.stepped) {
      this.stepped.move(how, options);
      return;
    }
    const running = this.running && this.program === this.shown;
    this.step(this.shown, running ? this.typed.byWait : []);
  }

  /** Keys typed into the terminal. */
  receive(data) {
    if (this.stepped) {
      this.stepped.receive(data);
      return;
    }
    if (this.runner.running) this.typed.typed(data);
    this.runner.receive(data);
  }

  /** Stops the program as Ctrl-C does, noted in the run's link as Ctrl-C; a stepped run ends. */
  interrupt() {
    if (this.stepped) {
      this.endStepping();
      this.say('Stepping ended. Start a program, or step through one again.');
      return;
    }
    if (this.runner.running) this.typed.typed('\x03');
    this.runner.stop();
  }

  /** Stops the program, as the page is left; resolves once it has ended. */
  stop() {
    const turn = this.runner.current;
    this.runner.stop();
    return turn ? turn.ended : Promise.resolve();
  }

  /** Ends the stepped run, if there is one; next, if given, takes its place. */
  endStepping(next = null) {
    const { stepped } = this;
    this.stepped = next;
    if (!stepped) return;
    stepped.end();
    if (this.current === stepped) this.end('Stepping ended.');
  }

  launch(name, input, output) {
    const host = new this.Host(name, input, output);
    const keys = this.typed;
    const programRun = new ProgramRun(name, host, keys);
    this.current = programRun;
    this.views.follow(programRun);
    host.locate = () => this.locator.locate(callStack());
    host.waiting = () => {
      keys.waited();
      const linked = keys.linked() || undefined;
      if (linked) keys.typed(linked);
      programRun.emit('waiting', host.place, linked);
      if (linked) this.runner.receive(linked);
    };
    const { module, firstWords } = this.moduleFor(name, Boolean(keys.toType[0]));
    const ended = module
      .then((compiled) => {
        programRun.module = compiled;
        return execute(host, compiled);
      })
      .then(
        (exitStatus) => exitedWith(name, exitStatus),
        (error) => (error instanceof ProgramStopped
          ? `${name} was stopped.`
          : `${name} failed: ${error.message}`),
      );
    return { stop: () => host.stop(), ended, firstWords };
  }

  /** The run the views follow has ended: its last event, then the views let go of it. */
  end(how) {
    const ended = this.current;
    this.current = null;
    this.views.end(ended, how);
  }
}
