// Stepping through a run of a program: forward line by line, into calls, over them, out of
// them, and back, to any step of the run so far. Each step is reached by running the program
// from its start with the same input (engine/stepper.js): a run with the same input is the
// same run, so stepping back across a read and forward again asks for nothing again.
//
// Input comes as in a terminal: when the run reaches a read with nothing left to read, it waits,
// and the keys typed go through a line discipline of its own, which echoes them and makes the
// records that reads take (a line, or picture_demo's key); the run then goes on with them. A
// link's keys, by wait, are typed at the waits they came in, as the run first reaches each.
// Ctrl-C or Ctrl-\ at a wait stops the run there, as it would stop the program. A step asked
// for past a read with nothing to read waits there, and the run goes on to it once the read's
// input is typed.
//
// Moves are made one after another, each from the state the one before it reached, and each
// once the state shown before it is drawn (pace), so that the page shows every state it reaches
// and never runs move after move without drawing; moves that repeat (a held key's, a slider's)
// coalesce: of those asked for while one is made, only the latest is made next.
import { runToStep } from '../engine/stepper.js';
import { LineDiscipline } from './line_discipline.js';
import { PICTURE_BYTES } from './picture_view.js';
import { RunKeys } from './run_link.js';

export class Stepping {
  /**
   * stepper(): a promise of { module, debugInfo }, the stepping module compiled and its
   * debugging records.
   * inputs: a link's keys, by wait: each is typed when the run first waits there, as in a run
   * that is not stepped, so that their echo follows what the program wrote before.
   * keyMode: whether the program takes single keys instead of lines.
   * echo(text): shows typed keys' echo on the terminal at once, while the run waits for them.
   * budget: at most how many steps a run takes before it is ended (the stepper's, unless given).
   * pace(): resolves once the state shown last is drawn; a move begins after it.
   */
  constructor({ name, stepper, inputs = [], keyMode, echo = () => {}, budget,
    pace = () => Promise.resolve() }) {
    this.name = name;
    this.stepper = stepper;
    this.budget = budget;
    this.echo = echo;
    this.pace = pace;
    this.records = []; // what the run's reads take: { bytes, echo }, echo as the terminal showed
    this.pendingEcho = ''; // the echo of keys not yet in a record
    this.stopped = false; // whether Ctrl-C (or Ctrl-\) was typed: the input ends there
    // The keys typed, by wait, for the run's link: a wait is known by how many records the run
    // had begun to read when it waited there. A link's keys for the waits the run has not
    // reached yet are typed there.
    this.keys = new RunKeys(inputs);
    this.keys.keepLinked();
    this.state = null; // the state shown
    this.known = 0; // the most steps of a run with this input
    this.furthest = null; // the state of that run, whose writes the list shows
    this.request = 0; // the latest move asked for: an older one that ends later is not shown
    this.moves = Promise.resolve(); // the moves from the state shown, one after another
    this.next = null; // the latest move asked for that has not begun: { move, repeats }
    this.coalescing = false; // whether the move asked for now repeats (see repeat)
    this.aim = null; // the step that the run goes on to once the input it waits for is typed
    this.live = true; // whether typed keys are echoed on the terminal now
    this.discipline = new LineDiscipline({
      keyMode,
      echo: (text) => {
        this.pendingEcho += text;
        if (this.live) this.echo(text);
      },
      signal: () => {
        this.stopped = true;
      },
    });
    this.discipline.onInput(() => {
      for (let bytes = this.discipline.read(Infinity); bytes !== null;
        bytes = this.discipline.read(Infinity)) {
        this.records.push({ bytes, echo: this.pendingEcho });
        this.pendingEcho = '';
      }
    });
  }

  /** Whether the run waits (for input, or for time alone, as a terminal takes keys then too):
   * keys typed now go to it. */
  get waiting() {
    return this.state?.status === 'waiting' && !this.stopped;
  }

  /**
   * Moves to a step: { step: N }, or the first step after the one shown that until({ step,
   * call }) accepts. Resolves to the state there (engine/stepper.js's, with `stopped` when the
   * run has read all its input up to a Ctrl-C, and `screen`, the terminal's text there), or
   * null if a later move was asked for meanwhile.
   */
  async go({ step = Infinity, until = null }) {
    this.request += 1;
    const request = this.request;
    const { module, debugInfo } = await this.stepper();
    const runTo = () => runToStep(module, debugInfo, {
      name: this.name,
      input: this.records.map(({ bytes }) => bytes),
      step,
      until,
      budget: this.budget,
      storageLength: PICTURE_BYTES,
    });
    let state = await runTo();
    // A wait that a link's keys are for: they are typed there, and the run goes on with them.
    while (state.status === 'waiting' && this.keys.toType.length > 0 && !this.stopped) {
      this.follow(state);
      this.live = false;
      this.discipline.receive(this.keys.linked());
      this.live = true;
      state = await runTo();
    }
    if (request !== this.request) return null;
    state.stopped = state.status === 'waiting' && this.stopped;
    // A step past a read with nothing left to read: the run waits at the read for its input.
    this.aim = Number.isFinite(step) && state.steps < step && state.status === 'waiting'
      && state.forInput && !state.stopped ? step : null;
    state.screen = this.follow(state);
    if (state.steps >= this.known) {
      this.known = state.steps;
      this.furthest = state;
    }
    this.state = state;
    return state;
  }

  /** The step a move back goes to: the one before the line shown, or, where the run waits or
   * ended in a line, that line before it ran. */
  get previous() {
    const { state } = this;
    return state.status === 'step' ? state.steps - 1 : state.steps;
  }

  /** Where the state shown stands, for its link: { step, after }, after whether the run has
   * stopped past its step (it waits, was stopped or has ended) rather than paused before it. */
  get at() {
    const { state } = this;
    return { step: state?.steps ?? 1, after: state !== null && state.status !== 'step' };
  }

  /** A move from the state the moves asked for before it reach: each waits for the one before,
   * so that two quick presses of Step forward take two steps. A move that repeats (a key held
   * down, the slider) takes the place of a repeat asked for before it that has not begun, and
   * resolves to null: that one is made as the latest says. */
  after(move) {
    if (this.coalescing && this.next?.repeats) {
      this.next.move = move;
      return Promise.resolve(null);
    }
    const next = { move, repeats: this.coalescing };
    this.next = next;
    const made = this.moves.then(() => this.pace()).then(() => {
      if (this.next === next) this.next = null;
      return this.go(next.move());
    });
    this.moves = made.catch(() => {});
    return made;
  }

  forward() {
    return this.after(() => ({ step: this.state ? this.state.steps + 1 : 1 }));
  }

  /** To step N, once the moves before it are made. */
  to(step) {
    return this.after(() => ({ step }));
  }

  /** A move (forward, over, out, back, to) that repeats, as a key held down or the slider's
   * moves do: it coalesces with a repeat asked for before it, if that has not begun. */
  repeat(how, ...values) {
    this.coalescing = true;
    try {
      return this[how](...values);
    } finally {
      this.coalescing = false;
    }
  }

  /** The next step in the same call or one it returns to, as a debugger's "next": the calls
   * made meanwhile run through, and so do the calls made after a return from the same line of
   * the caller. A call is known by its number, not by its depth: the next call from a line has
   * the depth of the one before. */
  over() {
    return this.after(() => {
      const { steps, calls } = this.state;
      return { until: (at) => at.step > steps && calls.includes(at.call) };
    });
  }

  /** The next step in a call that this one returns to. */
  out() {
    return this.after(() => {
      const { steps, calls } = this.state;
      const callers = calls.slice(1);
      return { until: (at) => at.step > steps && callers.includes(at.call) };
    });
  }

  back() {
    return this.after(() => ({ step: Math.max(1, this.previous) }));
  }

  /** Keys typed into the terminal: taken while the run waits for input, which goes on once a
   * read can take them (to the step it aims at, if one was asked for past the read). Returns the
   * new state, or null when the keys went nowhere yet. */
  async receive(data) {
    if (!this.waiting) return null;
    const wait = this.state.transcript.filter(({ read }) => read !== undefined).length;
    this.keys.typedAt(wait, data);
    const before = this.records.length;
    this.discipline.receive(data);
    if (this.records.length === before && !this.stopped) return null;
    return this.go({ step: this.aim ?? this.state.steps + 1 });
  }

  /** The terminal's screen at the state, which the line discipline then follows (the column
   * that its echo starts at, and that a tab's erasing goes back to). */
  follow(state) {
    const screen = this.screen(state);
    this.discipline.cleared();
    this.discipline.shown(screen);
    return screen;
  }

  /** What the terminal shows at the state: what the program wrote by then, and the echo of
   * each record as the program first read from it; while it waits, the keys typed since. */
  screen(state = this.state) {
    const decoders = { 1: new TextDecoder(), 2: new TextDecoder() };
    let text = '';
    for (const entry of state.transcript) {
      if (entry.read !== undefined) text += this.records[entry.read].echo;
      else text += decoders[entry.fd].decode(entry.bytes, { stream: true });
    }
    if (state.status === 'waiting') text += this.pendingEcho;
    return text;
  }

  /** The writes of the run so far, by piece ({ text, put, out, lineEnded }, as the list of
   * writes takes them), each with whether the program had made it by the state shown. */
  writes(state = this.state) {
    const made = state.transcript.filter(({ fd }) => fd !== undefined).length;
    return this.furthest.transcript.filter(({ fd }) => fd !== undefined)
      .flatMap((write, i) => write.pieces.map((piece) => ({
        ...piece, text: new TextDecoder().decode(piece.bytes), made: i < made,
      })));
  }
}
