// What a Linux terminal's line discipline does between the keyboard and a program, as far as
// the two programs meet it. In line mode (a cooked terminal) typed characters are echoed and
// edited, and the program gets a line on Enter: Backspace erases a character, Ctrl-U the line,
// Ctrl-D passes on what is typed so far, or on an empty line the end of input; other control
// characters are echoed as ^X. In key mode each key goes to the program as it comes, unechoed.
// Ctrl-C is the page's affair: it stops the program in either mode.

const ENTER = '\r';
const ERASE = ['\x7f', '\b'];
const KILL = '\x15';
const END = '\x04';
const TAB_STOP = 8;

export class LineDiscipline {
  /** echo(text): shows text on the terminal, where the program's output goes too. */
  constructor(echo) {
    this.echo = echo;
    this.keyMode = false;
    this.line = []; // [character, width on screen]
    this.records = []; // what reads take, in order: Uint8Array; an empty one is end of input
    this.column = 0;
    this.waiters = [];
  }

  /** Follows the terminal's cursor column through everything shown, for erasing tabs. */
  shown(text) {
    for (const character of text) {
      if (character === '\n' || character === '\r') this.column = 0;
      else if (character === '\t') this.column += TAB_STOP - (this.column % TAB_STOP);
      else if (character === '\b') this.column = Math.max(0, this.column - 1);
      else if (character >= ' ') this.column += 1;
    }
  }

  show(text) {
    this.shown(text);
    this.echo(text);
  }

  /** Takes keys as the terminal sends them (a string of characters). */
  receive(data) {
    if (this.keyMode) {
      this.push(new TextEncoder().encode(data));
      return;
    }
    for (const character of data) this.receiveInLine(character);
  }

  receiveInLine(character) {
    if (character === ENTER || character === '\n') {
      this.show('\n');
      this.push(this.finishLine('\n'));
    } else if (ERASE.includes(character)) {
      const erased = this.line.pop();
      if (erased) this.show('\b \b'.repeat(erased[1]));
    } else if (character === KILL) {
      while (this.line.length) this.show('\b \b'.repeat(this.line.pop()[1]));
    } else if (character === END) {
      this.push(this.finishLine(''));
    } else {
      const before = this.column;
      const code = character.codePointAt(0);
      const control = code < 0x20 && character !== '\t';
      this.show(control || code === 0x7f ? `^${String.fromCharCode(code ^ 0x40)}` : character);
      this.line.push([character, this.column - before]);
    }
  }

  finishLine(ending) {
    const text = this.line.map(([character]) => character).join('') + ending;
    this.line = [];
    return new TextEncoder().encode(text);
  }

  push(record) {
    this.records.push(record);
    const waiters = this.waiters;
    this.waiters = [];
    waiters.forEach((resolve) => resolve());
  }

  /** What a read takes: at most max bytes of the next record (empty: end of input), or null
   * if there is nothing yet. A read never joins two records, as a terminal's never joins two
   * lines. */
  read(max) {
    if (this.records.length === 0) return null;
    const record = this.records[0];
    if (record.length <= max) {
      this.records.shift();
      return record;
    }
    this.records[0] = record.subarray(max);
    return record.subarray(0, max);
  }

  /** Whether a read would return at once: the bytes it would get, and whether input ends. */
  available() {
    if (this.records.length === 0) return null;
    const bytes = this.records[0].length;
    return { bytes, end: bytes === 0 };
  }

  /** A promise resolved at the next input. */
  wait() {
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  /** A fresh terminal for the next program: nothing typed, nothing waiting. */
  reset(keyMode) {
    this.keyMode = keyMode;
    this.line = [];
    this.records = [];
    this.column = 0;
  }
}
