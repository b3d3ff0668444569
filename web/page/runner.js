// One program at a time in the page's terminal. A start stops the program that runs, waits
// until it has ended and the terminal has drawn everything it still holds, and only then clears
// the terminal for the new program: so the new program's screen shows only its own output,
// whatever the timing. Of starts that come faster than that, only the last one runs.
//
// Each turn has its own line discipline, which takes the keys typed from the run's start on
// (they are echoed once the terminal is clear). A stopped program reads and shows nothing
// more, and keys typed while no program runs go nowhere.
//
// A program may be started a little after its turn, with what it will write first shown at the
// turn's start (its first words, which the page's build found by running it): what it then writes
// is checked against them and not shown again. Should it write anything else, or end before it
// has written them all, the screen is cleared and shows what it did write. A stop does not take
// back words shown ahead: the program, which notices the stop only at its first wait, still
// writes what comes before it, and that is taken as its output (checked against them as
// before), so that the list of writes and the announcer hold what the screen shows whenever
// the stop came.
import { LineDiscipline } from './line_discipline.js';

/** One program's turn at the terminal. */
class Turn {
  constructor(name) {
    this.name = name;
    this.stopped = false;
    this.program = null; // { stop(), ended: Promise<string> } once started
    this.visible = false; // whether the terminal is this turn's
    this.held = []; // echo typed before it was
    this.ahead = null; // { shown: first words shown before the program wrote them, at, written:
    // what it wrote so far, as { text, bytes } }
    this.starting = false; // whether the task that starts it runs
    this.writesOn = false; // whether it was stopped with first words shown ahead of it
    this.finished = false;
    this.ended = new Promise((resolve) => { this.end = resolve; });
  }
}

export class Runner {
  /**
   * terminal: { write(data, callback), reset(), input(data, wasUserInput) }, as xterm.js's
   *   Terminal has them.
   * keyModes: Map of each program's name to whether it takes single keys.
   * launch(name, input, output): starts a program that reads from input (a LineDiscipline)
   *   and gives each write to output(bytes, pieces), its bytes in pieces by where they came
   *   from ({ bytes, ... }, as WasiHost gives them); returns { stop(), ended: Promise of how
   *   it ended (text), firstWords }, where firstWords, if given, are the bytes the program will
   *   write first, to be shown at once.
   * events: { started(name), output(text, pieces), ended(name, how) }, each optional; the
   *   pieces as launch gave them, with the text of each.
   */
  constructor({ terminal, keyModes, launch, events = {} }) {
    this.terminal = terminal;
    this.keyModes = keyModes;
    this.launch = launch;
    this.events = events;
    this.current = null;
    this.used = false; // whether any turn has had the terminal
  }

  /** Whether a program runs (or is about to). */
  get running() {
    return this.current !== null && !this.current.stopped;
  }

  /** Starts the program afresh; resolves once this turn has ended (or was overtaken). */
  start(name) {
    const turn = new Turn(name);
    turn.discipline = new LineDiscipline({
      keyMode: this.keyModes.get(name),
      echo: (text) => this.echo(turn, text),
      signal: () => this.stopRun(turn),
    });
    const previous = this.current;
    this.current = turn;
    this.begin(turn, previous);
    return turn.ended;
  }

  /** Keys typed into the terminal. */
  receive(data) {
    if (this.running) this.current.discipline.receive(data);
  }

  /** Stops the program as the interrupt key does. */
  stop() {
    if (this.running) this.current.discipline.interrupt();
  }

  /** Shows a screen in place of the terminal's (a stepped run's, at its step); then() once the
   * terminal has taken it. A program started later clears it first, as it clears a program's. */
  showScreen(text, then) {
    this.used = true;
    this.terminal.reset();
    this.terminal.write(text, then);
  }

  /** Adds text to the screen shown (the echo of keys typed into a stepped run). */
  addToScreen(text) {
    this.terminal.write(text);
  }

  /** Resolves once the terminal has drawn all it was given. */
  drawn() {
    return new Promise((resolve) => { this.terminal.write('', resolve); });
  }

  async begin(turn, previous) {
    if (previous) {
      this.stopRun(previous);
      await previous.ended;
    }
    if (this.current !== turn || turn.stopped) {
      this.finish(turn, null);
      return;
    }
    // xterm.js draws what it is given a little later; reset() does not drop what it still
    // holds. An empty write's callback comes once everything before it is drawn. A terminal
    // that no turn has had holds nothing: the first turn starts at once, and so may write its
    // first words in the same task as its start.
    if (this.used) {
      await new Promise((resolve) => { this.terminal.write('', resolve); });
      if (this.current !== turn || turn.stopped) {
        this.finish(turn, null);
        return;
      }
      this.terminal.reset();
    }
    this.used = true;
    turn.visible = true;
    turn.starting = true;
    setTimeout(() => { turn.starting = false; }, 0);
    for (const text of turn.held) this.toTerminal(turn, text);
    turn.held = [];
    const decoder = new TextDecoder();
    turn.program = this.launch(turn.name, turn.discipline, (bytes, pieces) => {
      if (turn.stopped && !turn.writesOn) return;
      const texts = pieces.map((piece) => ({
        ...piece, text: decoder.decode(piece.bytes, { stream: true }),
      }));
      const text = texts.map((piece) => piece.text).join('');
      if (!this.shownAhead(turn, text, bytes)) this.display(turn, text, bytes);
      this.events.output?.(text, texts);
    });
    const { firstWords } = turn.program;
    if (firstWords?.length) {
      turn.ahead = { shown: firstWords, at: 0, written: [] };
      this.display(turn, new TextDecoder().decode(firstWords), firstWords);
    }
    this.events.started?.(turn.name);
    const how = await turn.program.ended;
    if (turn.ahead) this.showWritten(turn);
    this.finish(turn, how);
  }

  /** Whether the program's bytes are on the screen already: the next of its first words, shown
   * ahead of it. Bytes that differ from them clear the screen for what it wrote. */
  shownAhead(turn, text, bytes) {
    const { ahead } = turn;
    if (!ahead) return false;
    ahead.written.push({ text, bytes });
    const { shown, at } = ahead;
    if (bytes.length > shown.length - at || bytes.some((byte, i) => byte !== shown[at + i])) {
      this.showWritten(turn);
    } else {
      ahead.at += bytes.length;
      if (ahead.at === shown.length) turn.ahead = null;
    }
    return true;
  }

  /** Shows on a cleared screen what the program wrote, in place of the first words shown ahead
   * of it. (Echo shown since goes with them: the line typed is still there for Ctrl-R.) */
  showWritten(turn) {
    const { written } = turn.ahead;
    turn.ahead = null;
    this.terminal.reset();
    turn.discipline.cleared();
    for (const { text, bytes } of written) this.display(turn, text, bytes);
  }

  /** Shows the program's output (its text, and its bytes as written), which the turn's line
   * discipline must know of to place its echo. */
  display(turn, text, bytes) {
    turn.discipline.shown(text);
    this.toTerminal(turn, bytes);
  }

  echo(turn, text) {
    if (turn.stopped) return;
    if (turn.visible) this.toTerminal(turn, text);
    else turn.held.push(text);
  }

  /** Writes to the terminal what the turn shows. What it shows in the task that starts it (the
   * first words shown ahead of the program, or those of a program started at once) the terminal
   * parses at once, so that the next frame has it: xterm.js parses a write in a task of its
   * own, which a browser may turn only after it has parsed the rest of the page and drawn a frame
   * without it. It parses the first write after typed input at once; the empty input that stands
   * for it here reaches the runner's receive(), which takes nothing from it. */
  toTerminal(turn, data) {
    if (turn.starting) this.terminal.input('', true);
    this.terminal.write(data);
  }

  stopRun(turn) {
    if (turn.stopped) return;
    turn.stopped = true;
    turn.writesOn = turn.ahead !== null;
    turn.program?.stop();
  }

  /** how: the program's ending, or null for a turn that never started. */
  finish(turn, how) {
    if (turn.finished) return;
    turn.finished = true;
    turn.stopped = true;
    if (this.current === turn) this.current = null;
    if (how !== null) this.events.ended?.(turn.name, how);
    turn.end();
  }
}
