// A stepped run: a run of a program stepped (stepping.js) instead of run. It has the terminal
// (through the runner, which clears it for a program started later), which shows what the
// program had written by the step shown (and the echo of what it had read), and announces each
// state it shows to the views as a step event (run.js), with what the page shows of it:
//
//   screen    the terminal's text there
//   writes    the writes of the run so far, by piece ({ text, put, out, lineEnded, made }), made
//             whether the program had made it by this step
//   picture   the bytes of the picture in the program's memory there, or null
//   known     the most steps of a run with this input; whole: whether that is the whole run
//   standing  how the run stands there, in words, beyond its step, or ''
import { Run, exitedWith } from './run.js';
import { Stepping } from './stepping.js';

export class SteppedRun extends Run {
  /**
   * name, inputs, keyMode, stepper: as Stepping takes them.
   * at: { step, after }, where it opens: at step `step`, or after whether past it, where the
   *   run stops once it has run (a wait, a stop, its end).
   * screen: the runner's showScreen(text, then), addToScreen(text) and drawn().
   * say(text): the status line.
   */
  constructor({ name, inputs = [], at = { step: 1, after: false }, keyMode, stepper, screen,
    say }) {
    super(name, { stepped: true });
    this.screen = screen;
    this.say = say;
    this.keyMode = keyMode;
    this.asked = at;
    this.over = false; // whether the run has ended: it shows nothing more
    this.shown = null; // the state shown last
    this.drawn = Promise.resolve(); // resolves once the state shown last is drawn
    this.stepping = new Stepping({ name, stepper, inputs, keyMode,
      echo: (text) => screen.addToScreen(text),
      // A move begins once the state before it is drawn, and a task later, so that a held key's
      // moves let the page draw each state they reach.
      pace: () => new Promise((resolve) => { setTimeout(resolve, 0); }).then(() => this.drawn) });
    this.keys = this.stepping.keys;
  }

  /** The run's link: { name, byWait, at: { step, after } }, where the state shown stands. */
  get link() {
    return { name: this.name, byWait: this.keys.byWait, at: this.stepping.at };
  }

  /** The picture in the program's memory at the state shown, or null. */
  picture() {
    return this.shown?.picture ?? null;
  }

  /** Opens the run at the step it was asked to open at, once the terminal has drawn what it
   * still holds of the run before it. */
  async open() {
    this.say(`Stepping through ${this.name}.`);
    await this.screen.drawn();
    if (this.over) return;
    const { step, after } = this.asked;
    const state = await this.make(() => this.stepping.go({ step: after ? step + 1 : step }));
    if (state) this.say(this.reached(state));
  }

  /** What the status line says of the state the run opened at, against the one asked for. */
  reached(state) {
    const { name, asked: { step, after } } = this;
    const stopped = state.status !== 'step';
    if (after ? stopped && state.steps === step : !stopped) return `Stepping through ${name}.`;
    const asked = after ? `where it stops after step ${step}` : `step ${step}`;
    if (this.stepping.aim !== null) {
      return `${name} waits for input at step ${state.steps}, short of ${asked}: type it in the `
        + 'terminal, and the run goes on there.';
    }
    if (after && !stopped) {
      return `${name} does not stop after step ${step}: it goes on, and is paused at step `
        + `${state.steps}, before that line runs.`;
    }
    return `${name} stops after step ${state.steps} with this input: it never reaches ${asked}.`;
  }

  /** A move: 'forward', 'over', 'out', 'back', or 'to' step N; a move that repeats (a held
   * key's, the slider's) coalesces with one not yet begun. */
  move(how, { step, repeat = false } = {}) {
    const { stepping } = this;
    if (how === 'to') this.make(() => stepping.repeat('to', step));
    else this.make(() => (repeat ? stepping.repeat(how) : stepping[how]()));
  }

  /** Keys typed into the terminal: the run takes them while it waits; otherwise the status
   * line says that they went nowhere. */
  receive(data) {
    if (!this.stepping.waiting) {
      this.say(`The keys typed went nowhere: ${this.away()}`);
      return;
    }
    this.make(() => this.stepping.receive(data));
  }

  /** Why the run takes no keys now, in words. */
  away() {
    const { name, stepping: { state } } = this;
    if (state === null) return `${name} is not stepped to a step yet.`;
    if (state.stopped) return `${name} was stopped, and reads nothing more.`;
    if (state.status === 'ended') return `${name} has ended.`;
    if (state.status === 'budget') return `${name} was ended at the step budget.`;
    return `${name} is paused at step ${state.steps}, not at a read. Step on to its read, `
      + 'where it waits for input, to type.';
  }

  /** Makes a move and shows the state it reaches, which it resolves to; a move overtaken by a
   * later one, or by the end of the run, shows nothing (and gives null). */
  async make(move) {
    let state;
    try {
      state = await move();
    } catch (error) {
      this.say(`Stepping failed: ${error.message}`);
      return null;
    }
    if (!state || this.over) return null;
    this.display(state);
    return state;
  }

  /** How the run stands at a state, in words, beyond its step. */
  standing(state) {
    const { name } = this;
    if (state.status === 'budget') return state.message;
    if (state.status === 'ended') return exitedWith(name, state.exitStatus);
    if (state.status !== 'waiting') return '';
    if (state.stopped) {
      return state.forInput ? `${name} was stopped at its read.`
        : `${name} was stopped while it waited for time to pass.`;
    }
    if (!state.forInput) return `${name} waits, with nothing to read, until it is stopped.`;
    // Where the run goes on to once the input is typed, when that is further than the next step.
    const { aim } = this.stepping;
    let onward = '';
    if (aim !== null && aim > state.steps + 1) {
      onward = this.asked.after && aim === this.asked.step + 1
        ? `, and the run goes on to where it stops after step ${this.asked.step}`
        : `, and the run goes on to step ${aim}`;
    }
    return this.keyMode
      ? `${name} waits for a key: press one in the terminal${onward}.`
      : `${name} waits for input: type a line in the terminal${onward}.`;
  }

  /** Whether the run's furthest state is as far as it goes: its end, a stop, or a wait for time
   * alone, past which it takes no step until it is stopped. */
  static whole(furthest) {
    return furthest.status === 'ended' || (furthest.status === 'waiting'
      && (furthest.stopped || !furthest.forInput));
  }

  /** What the page shows of a state: the state with its screen, writes, picture and standing. */
  shownOf(state) {
    const { stepping } = this;
    const { storageBytes, ...rest } = state;
    return { ...rest,
      writes: stepping.writes(state),
      // The picture is read where the run left it: nothing runs that instance again, and a
      // copy at each step would be 2 MB more for the collector.
      picture: storageBytes,
      known: stepping.known,
      whole: SteppedRun.whole(stepping.furthest),
      standing: this.standing(state) };
  }

  /** Shows a state: the terminal's screen, and, once the terminal has taken it, the step event;
   * the state is drawn in the frame after that. */
  display(state) {
    const shown = this.shownOf(state);
    const previous = this.shown;
    this.shown = shown;
    this.drawn = new Promise((resolve) => {
      this.screen.showScreen(shown.screen, () => {
        if (!this.over) this.emit('step', shown, previous);
        requestAnimationFrame(() => { setTimeout(resolve, 0); });
      });
    });
  }

  /** The run ends: it shows nothing more. */
  end() {
    this.over = true;
  }
}

/** The line a run waits at, where the browser tells only the function (WebKit): a stepped run
 * of the program with the keys typed at the waits before this one (byWait) reaches the same
 * wait, at its line. Null if it does not wait there. */
export async function lineOfWait({ name, keyMode, stepper, byWait }) {
  const stepped = new Stepping({ name, stepper, keyMode, inputs: byWait });
  const state = await stepped.go({});
  return state.status === 'waiting' ? state.place : null;
}
