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
  }

  /** Whether a run is stepped. */
  get active() {
    return this.run !== null;
  }

  /** The stepped run's link: { name, byWait, step }. */
  get link() {
    const { run } = this;
    return { name: run.name, byWait: run.byWait, step: run.state?.steps ?? 1 };
  }

  /** Steps through a run of the program, with a link's keys typed at its waits, from the given
   * step. */
  async begin(name, inputs = [], step = 1) {
    const { session } = this;
    const keys = session.running && session.program === name ? session.typed.byWait : inputs;
    const stopped = session.stop();
    const run = new Stepping({ name, stepper: this.stepper, keyMode: this.keyModes.get(name),
      echo: (text) => this.terminal.write(text) });
    this.run = run;
    this.shownOutput = null;
    run.typeAhead(keys);
    this.began();
    this.source.show(name);
    this.source.clear();
    this.say(`Stepping through ${name}.`);
    await stopped;
    // What the terminal still holds of the stopped run is drawn before the step's screen.
    await new Promise((resolve) => { this.terminal.write('', resolve); });
    if (this.run === run) this.make(() => run.go({ step }));
  }

  /** A move asked for by the step view: 'forward', 'over', 'out', 'back', or 'to' step N; with
   * no run stepped, any move starts one of the program shown. */
  move(how, step) {
    const { run } = this;
    if (!run) this.begin(this.source.program);
    else this.make(() => (how === 'to' ? run.go({ step }) : run[how]()));
  }

  /** Keys typed into the terminal: the stepped run takes them while it waits. */
  receive(data) {
    const { run } = this;
    this.make(() => run.receive(data));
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

  /** Makes a move of the stepped run and shows the state it reaches; a move overtaken by a
   * later one, or by the end of stepping, shows nothing. */
  async make(move) {
    const { run } = this;
    let state;
    try {
      state = await move();
    } catch (error) {
      this.say(`Stepping failed: ${error.message}`);
      return;
    }
    if (state && this.run === run) this.show(run, state);
  }

  /** How a stepped run stands at a state, in words, beyond its step. */
  standing(run, state) {
    if (state.status === 'budget') return state.message;
    if (state.status === 'ended') return `${run.name} ended with exit status ${state.exitStatus}.`;
    if (state.status !== 'waiting') return '';
    if (state.stopped) return `${run.name} was stopped at its read.`;
    if (!state.forInput) return `${run.name} waits, with nothing to read, until it is stopped.`;
    return this.keyModes.get(run.name)
      ? `${run.name} waits for a key: press one in the terminal.`
      : `${run.name} waits for input: type a line in the terminal.`;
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
    // The step is said once the terminal has taken what it shows.
    this.terminal.write(state.screen, () => {
      if (this.run === run) this.view.show(state, run.known, this.standing(run, state), wrote);
    });
  }
}
