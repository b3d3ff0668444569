// One run of a program at a time, wired: the runner gives the run the terminal, the WASI host
// runs the program, a link's keys are typed at the waits they came in, and what was typed is
// kept by wait for the run's link. Each run announces its events (started, output with the
// places that wrote it, waiting, ended) to the views loaded into the session: as xterm.js's
// addons do, a view is activated with each run, subscribes to its events, and is disposed of
// when the run ends, when the run drops every subscription it still holds.
import { exportsStorage, storageBytes } from '../engine/program_storage.js';
import { ProgramStopped, WasiHost, run } from '../engine/wasi.js';
import { RunKeys } from './run_link.js';
import { Runner } from './runner.js';

const EVENTS = ['started', 'output', 'waiting', 'ended'];

/** The program's call stack now. Its own frames may lie under many of the C++ library's (V8
 * keeps 10 by default). */
function callStack() {
  const kept = Error.stackTraceLimit;
  Error.stackTraceLimit = 200;
  const { stack } = new Error();
  Error.stackTraceLimit = kept;
  return stack;
}

/** One run, as views see it: its program's name, where it is, what its memory holds, and its
 * events. Each onEVENT(listener) returns a subscription, { dispose() }. */
export class ProgramRun {
  constructor(name, host) {
    this.name = name;
    this.host = host;
    this.module = null; // the compiled module, once it is there
    this.listeners = new Map(EVENTS.map((event) => [event, new Set()]));
  }

  /** started(): the run has the terminal. */
  onStarted(listener) { return this.subscribe('started', listener); }

  /** output(text, pieces): what the program wrote, and its pieces ({ bytes, text, put, out,
   * lineEnded }, put and out the places that put each into the stream and wrote it out). */
  onOutput(listener) { return this.subscribe('output', listener); }

  /** waiting(place, keys): the program waits at the place; keys, if any, are those a link
   * types now, which the run then receives. */
  onWaiting(listener) { return this.subscribe('waiting', listener); }

  /** ended(how): how the program ended, in words. The last event: every subscription is then
   * dropped. */
  onEnded(listener) { return this.subscribe('ended', listener); }

  subscribe(event, listener) {
    const listeners = this.listeners.get(event);
    listeners.add(listener);
    return { dispose: () => listeners.delete(listener) };
  }

  emit(event, ...values) {
    for (const listener of [...this.listeners.get(event)]) listener(...values);
  }

  /** Drops every subscription. */
  dispose() {
    for (const listeners of this.listeners.values()) listeners.clear();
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
   * Host, execute: the WASI host and how it runs a module (engine/wasi.js's, unless given).
   */
  constructor({ terminal, keyModes, locator, moduleFor, Host = WasiHost, execute = run }) {
    this.locator = locator;
    this.moduleFor = moduleFor;
    this.Host = Host;
    this.execute = execute;
    this.views = [];
    this.currentRun = null; // the run whose events are announced
    this.typed = new RunKeys(); // what was typed into the current run, by wait, for its link
    this.toType = []; // what a link types into the next run, by wait
    this.runner = new Runner({
      terminal,
      keyModes,
      launch: (name, input, output) => this.launch(name, input, output),
      events: {
        started: () => this.currentRun.emit('started'),
        output: (text, pieces) => this.currentRun.emit('output', text, pieces),
        ended: (name, how) => this.end(how),
      },
    });
  }

  /** Adds a view: { activate(run), dispose() }, activated with each run from the next on. */
  loadView(view) {
    this.views.push(view);
  }

  /** Whether a program runs (or is about to). */
  get running() {
    return this.runner.running;
  }

  /** The name of the program that runs, if one does. */
  get program() {
    return this.runner.current?.name;
  }

  /** Starts the program afresh, to type a link's keys (inputs, by wait) into it at its waits. */
  start(name, inputs = []) {
    this.toType = inputs;
    this.typed = new RunKeys();
    return this.runner.start(name);
  }

  /** Keys typed into the terminal. */
  receive(data) {
    if (this.runner.running) this.typed.typed(data);
    this.runner.receive(data);
  }

  /** Stops the program as Ctrl-C does, noted in the run's link as Ctrl-C. */
  interrupt() {
    if (this.runner.running) this.typed.typed('\x03');
    this.runner.stop();
  }

  /** Stops the program, as the page is left; resolves once it has ended. */
  stop() {
    const run = this.runner.current;
    this.runner.stop();
    return run ? run.ended : Promise.resolve();
  }

  launch(name, input, output) {
    const host = new this.Host(name, input, output);
    const programRun = new ProgramRun(name, host);
    this.currentRun = programRun;
    for (const view of this.views) view.activate(programRun);
    const replay = this.toType;
    const keys = this.typed;
    this.toType = [];
    let waits = 0;
    host.locate = () => this.locator.locate(callStack());
    host.waiting = () => {
      keys.waited();
      const linked = replay[waits] || undefined;
      waits += 1;
      if (linked) keys.typed(linked);
      programRun.emit('waiting', host.place, linked);
      if (linked) this.runner.receive(linked);
    };
    const { module, firstWords } = this.moduleFor(name, Boolean(replay[0]));
    const ended = module
      .then((compiled) => {
        programRun.module = compiled;
        return this.execute(host, compiled);
      })
      .then(
        (exitStatus) => `${name} ended with exit status ${exitStatus}.`,
        (error) => (error instanceof ProgramStopped
          ? `${name} was stopped.`
          : `${name} failed: ${error.message}`),
      );
    return { stop: () => host.stop(), ended, firstWords };
  }

  /** The run has ended: its last event, then its views let go of it. */
  end(how) {
    const ended = this.currentRun;
    this.currentRun = null;
    ended.emit('ended', how);
    ended.dispose();
    for (const view of this.views) view.dispose?.();
  }
}
