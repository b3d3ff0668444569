// One stepped run at a time, wired to the page: a run of a program is stepped (stepping.js)
// instead of run, and the page's views follow its step: the terminal shows what the program had
// written by then (and the echo of what it had read), the source marks the line it runs next,
// the list of writes marks those made by then, the picture is the one in its memory, and the
// step view (step_view.js) shows the controls, the call stack and the variables, and says the
// step. A program that runs is stopped first, and its keys so far are kept.
import { Stepping } from './stepping.js';

export class StepSession {
  /**
   * terminal: the page's xterm.js Terminal. keyModes: each program's name to whether it takes
   * single keys. stepper(): a promise of { module, records }, the stepping module compiled and
   * its records. session: the page's Session, whose run a stepped run takes the place of.
   * source, picture, view: the SourceView, PictureView and StepView. say(text): the status line.
   * began(), ended(): the page's other controls follow.
   */
  constructor({ terminal, keyModes, stepper, session, source, picture, view, say, began,
    ended }) {
    Object.assign(this, { terminal, keyModes, stepper, session, source, picture, view, say,
      began, ended });
    this.run = null; // the stepped run, if there is one
    this.shownOutput = null; // what the stepped run had written by the step shown last
    this.asked = null; // where the stepped run was asked to open: { step, after }
    this.drawn = Promise.resolve(); // resolves once the state shown last is drawn
  }

  /** Whether a run is stepped. */
  get active() {
    return this.run !== null;
  }

  /** The stepped run's link: { name, byWait, at: { step, after } }, where the state shown
   * stands. */
  get link() {
    const { run } = this;
    return { name: run.name, byWait: run.byWait, at: run.at };
  }

  /** Steps through a run of the program, with keys typed at its waits (a link's, or those of
   * the run it takes the place of), paused at `at`: { step, after }, after whether past that
   * step, where the run stops once it has run (a wait, a stop, its end). */
  async begin(name, inputs = [], at = { step: 1, after: false }) {
    const stopped = this.session.stop();
    const run = new Stepping({ name, stepper: this.stepper, keyMode: this.keyModes.get(name),
      echo: (text) => this.terminal.write(text),
      // A move begins once the state before it is drawn, and a task later, so that a held key's
      // moves let the page draw each state they reach.
      pace: () => new Promise((resolve) => { setTimeout(resolve, 0); }).then(() => this.drawn) });
    this.run = run;
    this.shownOutput = null;
    this.asked = at; // where the run was asked to open
    run.typeAhead(inputs);
    this.view.clear(); // a run stepped before is no step to compare this one's with
    this.began();
    this.source.show(name);
    this.source.clear();
    this.say(`Stepping through ${name}.`);
    await stopped;
    // What the terminal still holds of the stopped run is drawn before the step's screen.
    await new Promise((resolve) => { this.terminal.write('', resolve); });
    if (this.run !== run) return;
    const state = await this.make(() => run.go({ step: at.after ? at.step + 1 : at.step }));
    if (state) this.say(this.reached(run, at, state));
  }

  /** What the status line says of the state a run opened at, against the one asked for. */
  reached(run, { step, after }, state) {
    const { name } = run;
    const stopped = state.status !== 'step';
    if (after ? stopped && state.steps === step : !stopped) return `Stepping through ${name}.`;
    const asked = after ? `where it stops after step ${step}` : `step ${step}`;
    if (run.aim !== null) {
      return `${name} waits for input at step ${state.steps}, short of ${asked}: type it in the `
        + 'terminal, and the run goes on there.';
    }
    if (after && !stopped) {
      return `${name} does not stop after step ${step}: it goes on, and is paused at step `
        + `${state.steps}, before that line runs.`;
    }
    return `${name} stops after step ${state.steps} with this input: it never reaches ${asked}.`;
  }

  /** A move asked for by the step view: 'forward', 'over', 'out', 'back', or 'to' step N; a move
   * that repeats (a held key's, the slider's) coalesces with one not yet begun. With no run
   * stepped, any move starts one of the program shown, with the keys typed into it if it runs. */
  move(how, { step, repeat = false } = {}) {
    const { run, session, source } = this;
    if (!run) {
      const running = session.running && session.program === source.program;
      this.begin(source.program, running ? session.typed.byWait : []);
    } else if (how === 'to') {
      this.make(() => run.repeat('to', step));
    } else {
      this.make(() => (repeat ? run.repeat(how) : run[how]()));
    }
  }

  /** Keys typed into the terminal: the stepped run takes them while it waits; otherwise the
   * status line says that they went nowhere. */
  receive(data) {
    const { run } = this;
    if (!run.waiting) {
      this.say(`The keys typed went nowhere: ${this.away(run)}`);
      return;
    }
    this.make(() => run.receive(data));
  }

  /** Why a stepped run takes no keys now, in words. */
  away({ name, state }) {
    if (state === null) return `${name} is not stepped to a step yet.`;
    if (state.stopped) return `${name} was stopped, and reads nothing more.`;
    if (state.status === 'ended') return `${name} has ended.`;
    if (state.status === 'budget') return `${name} was ended at the step budget.`;
    return `${name} is paused at step ${state.steps}, not at a read. Step on to its read, `
      + 'where it waits for input, to type.';
  }

  /** Ends the stepped run, if there is one. */
  end() {
    if (!this.run) return;
    this.run = null;
    this.shownOutput = null;
    this.view.clear();
    this.source.markStep(null);
    this.ended();
  }

  /** The line a run waits at, where the browser tells only the function (WebKit): a stepped run
   * with the keys typed at the waits before this one (byWait) reaches the same wait, at its
   * line. Null if it does not wait there. */
  async lineOfWait(name, byWait) {
    const stepped = new Stepping({ name, stepper: this.stepper,
      keyMode: this.keyModes.get(name) });
    stepped.typeAhead(byWait);
    const state = await stepped.go({});
    return state.status === 'waiting' ? state.place : null;
  }

  /** Makes a move of the stepped run and shows the state it reaches, which it resolves to; a
   * move overtaken by a later one, or by the end of stepping, shows nothing (and gives null). */
  async make(move) {
    const { run } = this;
    let state;
    try {
      state = await move();
    } catch (error) {
      this.say(`Stepping failed: ${error.message}`);
      return null;
    }
    if (!state || this.run !== run) return null;
    this.show(run, state);
    return state;
  }

  /** How a stepped run stands at a state, in words, beyond its step. */
  standing(run, state) {
    if (state.status === 'budget') return state.message;
    if (state.status === 'ended') return `${run.name} ended with exit status ${state.exitStatus}.`;
    if (state.status !== 'waiting') return '';
    if (state.stopped) {
      return state.forInput ? `${run.name} was stopped at its read.`
        : `${run.name} was stopped while it waited for time to pass.`;
    }
    if (!state.forInput) return `${run.name} waits, with nothing to read, until it is stopped.`;
    // Where the run goes on to once the input is typed, when that is further than the next step.
    const { aim } = run;
    let onward = '';
    if (aim !== null && aim > state.steps + 1) {
      onward = this.asked?.after && aim === this.asked.step + 1
        ? `, and the run goes on to where it stops after step ${this.asked.step}`
        : `, and the run goes on to step ${aim}`;
    }
    return this.keyModes.get(run.name)
      ? `${run.name} waits for a key: press one in the terminal${onward}.`
      : `${run.name} waits for input: type a line in the terminal${onward}.`;
  }

  /** Whether the run's furthest state is as far as it goes: its end, a stop, or a wait for time
   * alone, past which it takes no step until it is stopped. */
  whole(furthest) {
    return furthest.status === 'ended' || (furthest.status === 'waiting'
      && (furthest.stopped || !furthest.forInput));
  }

  show(run, state) {
    // What the program wrote since the step shown before, when that was an earlier one, is said
    // with the step: the terminal's screen is not read out.
    const output = new TextDecoder().decode(state.stdout);
    const wrote = this.shownOutput !== null && output.startsWith(this.shownOutput)
      ? output.slice(this.shownOutput.length) : '';
    this.shownOutput = output;
    this.terminal.reset();
    this.source.markStep(state.place);
    this.source.listWrites(run.writes(state));
    this.picture.show(state.storageBytes);
    // The step is said once the terminal has taken what it shows; the state is drawn in the
    // frame after that.
    this.drawn = new Promise((resolve) => {
      this.terminal.write(state.screen, () => {
        if (this.run === run) {
          this.view.show(state, { known: run.known, whole: this.whole(run.furthest),
            status: this.standing(run, state), wrote });
        }
        requestAnimationFrame(() => { setTimeout(resolve, 0); });
      });
    });
  }
}
