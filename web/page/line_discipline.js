// What a Linux terminal's line discipline does between the keyboard and a program, with the
// terminal's default settings, as far as the two programs meet it. There is one for each run of
// a program.
//
// In canonical mode (a cooked terminal) typed characters are echoed and edited, and the
// program gets a line on Enter: Backspace (^?) erases a character, Ctrl-W a word, Ctrl-U the
// line, Ctrl-R shows the line again, Ctrl-D passes on what is typed so far (on an empty line:
// the end of input); other control characters are echoed as ^X and go into the line, Ctrl-H
// among them. Control characters of the 8-bit range (U+0080 to U+009F), each of which stands for
// ESC and one character, are echoed as those two would be: U+009B (CSI) as ^[[. (Linux echoes
// their bytes as they are, and leaves them to the terminal, which may obey them as it obeys
// ESC's sequences: typed text, or a link's, could hide, erase or move what is on the screen.)
// In non-canonical mode (picture_demo's key wait) each key goes to the program as it comes,
// unechoed. In both, Ctrl-C and Ctrl-\ are signals that end the program (echoed in
// canonical mode, throwing away the unread line); Ctrl-Z, Ctrl-S and Ctrl-Q, which a terminal
// keeps for job control and flow control, do nothing here and reach no program.

import { InputRecords } from '../engine/input_records.js';

const ENTER = '\r';
const NEWLINE = '\n';
const ERASE = '\x7f';
const WORD_ERASE = '\x17';
const KILL = '\x15';
const REPRINT = '\x12';
const END = '\x04';
const INTERRUPT = '\x03';
const QUIT = '\x1c';
const SUSPEND = '\x1a';
const STOP_OUTPUT = '\x13';
const START_OUTPUT = '\x11';
const TAB_STOP = 8;

// A word, for Ctrl-W, as Linux's n_tty sees one: letters, digits and underscores.
const WORD = /^[A-Za-z0-9_]$/;

/** How a character is echoed: control characters as ^X (a tab as itself), those of the 8-bit
 * range as ESC and the character they stand for (^[X). */
export function echoed(character) {
  const code = character.codePointAt(0);
  if ((code < 0x20 && character !== '\t') || code === 0x7f) {
    return `^${String.fromCharCode(code ^ 0x40)}`;
  }
  if (code >= 0x80 && code <= 0x9f) return `^[${String.fromCharCode(code - 0x40)}`;
  return character;
}

/** Text as it is sent to the program: UTF-8 has no half of a surrogate pair, and the program
 * gets U+FFFD for one, which is what is echoed, too. */
export function wellFormed(text) {
  return text.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g,
    '\ufffd');
}

export class LineDiscipline {
  /**
   * keyMode: the program takes single keys (non-canonical, no echo) instead of lines.
   * echo(text): shows text on the terminal, where the program's output goes too.
   * signal(name): 'interrupt' or 'quit', typed; the program is to end.
   */
  constructor({ keyMode, echo, signal }) {
    this.keyMode = keyMode;
    this.echo = echo;
    this.signal = signal;
    this.line = []; // [character, width on screen]
    this.input = new InputRecords(); // what the program's reads take
    this.column = 0;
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

  /** The screen was cleared: the cursor is at the start of its first line. */
  cleared() {
    this.column = 0;
  }

  print(text) {
    this.shown(text);
    this.echo(text);
  }

  /** Takes keys as the terminal sends them (a string of characters). */
  receive(data) {
    let keys = '';
    for (const character of wellFormed(data)) {
      if (character === INTERRUPT || character === QUIT) {
        this.raise(character === INTERRUPT ? 'interrupt' : 'quit', echoed(character));
        return; // the program ends: what came with the key goes nowhere
      }
      if ([SUSPEND, STOP_OUTPUT, START_OUTPUT].includes(character)) continue;
      if (this.keyMode) keys += character;
      else this.receiveInLine(character);
    }
    if (this.keyMode && keys) this.push(new TextEncoder().encode(keys));
  }

  /** The interrupt key, or the Stop button, which stands for it. */
  interrupt() {
    this.raise('interrupt', '^C');
  }

  raise(name, shown) {
    if (!this.keyMode) this.print(shown); // a terminal that echoes shows the signal's key
    this.line = []; // and throws away all input not yet read
    this.input.clear();
    this.signal(name);
  }

  receiveInLine(character) {
    if (character === ENTER || character === NEWLINE) {
      this.print('\n');
      this.push(this.finishLine('\n'));
    } else if (character === ERASE) {
      this.eraseLast();
    } else if (character === WORD_ERASE) {
      let seenWord = false;
      while (this.line.length) {
        const inWord = WORD.test(this.line[this.line.length - 1][0]);
        if (seenWord && !inWord) break;
        seenWord = seenWord || inWord;
        this.eraseLast();
      }
    } else if (character === KILL) {
      while (this.line.length) this.eraseLast();
    } else if (character === REPRINT) {
      this.print(`${echoed(character)}\n`);
      const line = this.line;
      this.line = [];
      for (const [typed] of line) this.insert(typed);
    } else if (character === END) {
      this.push(this.finishLine(''));
    } else {
      this.insert(character);
    }
  }

  insert(character) {
    const before = this.column;
    this.print(echoed(character));
    this.line.push([character, this.column - before]);
  }

  eraseLast() {
    const erased = this.line.pop();
    if (erased) this.print('\b \b'.repeat(erased[1]));
  }

  finishLine(ending) {
    const text = this.line.map(([character]) => character).join('') + ending;
    this.line = [];
    return new TextEncoder().encode(text);
  }

  push(record) {
    this.input.push(record);
  }

  /** The program's side: what a read takes, whether one would return at once, and when input
   * comes (engine/input_records.js). */
  read(max) {
    return this.input.read(max);
  }

  available() {
    return this.input.available();
  }

  onInput(listener) {
    return this.input.onInput(listener);
  }
}
