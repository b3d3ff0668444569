// Tells screen readers what the program writes, once: the terminal's own screen is not read
// out (xterm.js's screen-reader mode would drop text typed without key presses, as phone
// keyboards and dictation send it), so the page keeps a log region of its own. Echo of typed
// keys is not in it: screen readers speak typed keys themselves. Keys that a link types are,
// once each, as the terminal echoes them.
import { echoed } from './line_discipline.js';

// Enough for the programs' dialogues; older entries go first.
const MOST_ENTRIES = 200;

export class Announcer {
  constructor(region) {
    this.region = region;
  }

  /** Follows a run (session.js): says what it writes, and the keys a link types into it. */
  activate(run) {
    run.onStarted(() => this.clear());
    run.onOutput((text) => this.say(text));
    run.onWaiting((place, keys) => {
      if (keys) this.typed(keys); // a person's own keys their screen reader speaks, not these
    });
  }

  /** A new run: nothing of the last one is kept. */
  clear() {
    this.region.replaceChildren();
  }

  /** Adds what the program wrote, without control characters and sequences. */
  say(text) {
    const plain = text
      .replace(/\x1b\[[0-9;?]*[ -/]*[@-~]/g, '')
      .replace(/[\x00-\x08\x0b-\x1f\x7f]/g, '');
    if (plain.trim()) this.add(plain);
  }

  /** Adds the keys a link typed: their characters as echoed, each line end as "Enter". */
  typed(keys) {
    const words = keys.split(/\r|\n/).map((line) => [...line].map(echoed).join(''));
    const said = words.map((line, i) => (i < words.length - 1 ? `${line} Enter` : line))
      .join(' ').replace(/\s+/g, ' ').trim();
    this.add(`The link typed: ${said}`);
  }

  add(text) {
    const entry = document.createElement('div');
    entry.textContent = text;
    this.region.append(entry);
    while (this.region.childElementCount > MOST_ENTRIES) this.region.firstElementChild.remove();
  }
}
