// A run as the page's views see it, stepped or not: its program's name, the keys typed into it
// by wait (for its link), and its events. The page loads its views onto each run once, as
// xterm.js loads its addons: a view is activated with the run (activate(run)), subscribes to its
// events, and is let go of when the run ends (dispose()), when the run drops every subscription
// it still holds.
//
//   started()              the run has the terminal
//   output(text, pieces)   what the program wrote, and its pieces ({ bytes, text, put, out,
//                          lineEnded }, put and out the places that put each into the stream and
//                          wrote it out); a run that is not stepped
//   waiting(place, keys)   the program waits at the place; keys, if any, are those a link types
//                          now, which the run then receives; a run that is not stepped
//   step(state, previous)  a stepped run shows a state (a step of engine/stepper.js, with what
//                          the page shows of it: see stepped_run.js), after the one shown before
//                          it (or null, the first)
//   ended(how)             how the run ended, in words: the last event
import { RunKeys } from './run_link.js';

const EVENTS = ['started', 'output', 'waiting', 'step', 'ended'];

/** How a program that ran to its end ended, in words, whether its run is stepped or not. */
export const exitedWith = (name, exitStatus) => `${name} ended with exit status ${exitStatus}.`;

export class Run {
  constructor(name, { stepped = false } = {}) {
    this.name = name;
    this.stepped = stepped; // whether the run is stepped: it shows states, not output and waits
    this.keys = new RunKeys(); // what was typed into it, by wait, for its link
    this.listeners = new Map(EVENTS.map((event) => [event, new Set()]));
  }

  onStarted(listener) { return this.subscribe('started', listener); }

  onOutput(listener) { return this.subscribe('output', listener); }

  onWaiting(listener) { return this.subscribe('waiting', listener); }

  onStep(listener) { return this.subscribe('step', listener); }

  onEnded(listener) { return this.subscribe('ended', listener); }

  /** Each onEVENT(listener) returns a subscription, { dispose() }. */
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
}

/** The views a run is loaded with: each is activated with the run, and let go of as it ends. */
export class Views {
  constructor() {
    this.views = [];
  }

  /** Adds a view: { activate(run), dispose() }, activated with each run from the next on. */
  load(view) {
    this.views.push(view);
  }

  /** Activates every view with the run. */
  follow(run) {
    for (const view of this.views) view.activate(run);
  }

  /** The run has ended: its last event, then the views let go of it. */
  end(run, how) {
    run.emit('ended', how);
    run.dispose();
    for (const view of this.views) view.dispose?.();
  }
}
