// The running program's source beside the terminal: its own files (the page's build put them in
// a template), the line it waits at (or, stepped, runs next) marked with aria-current="step",
// and the list of what it wrote, each piece leading to the line that put it into the stream,
// and saying so where the stream's buffer held it until another line wrote it out. A place is a line, { file, line },
// or where the browser tells only the function, all of that function's lines, { lines: [...] }.
import { samePlace } from '../engine/locator.js';

export class SourceView {
  /** markup(): the template of the files' markup, once it is parsed. exact: whether this
   * browser lets the page know the line the program is at (or only the function).
   * drawn(then): calls then once the terminal has drawn all it was given and the markup is
   * parsed, so that the source's thousand lines never hold up what the program wrote.
   * waits: a live region that says where the program now waits, once each time that moves.
   * lineOfWait(run, place), where the browser tells only the function: a promise of the line the
   * run waits at, found otherwise, or null. */
  constructor({ box, markup, note, writes, exact, drawn, waits, lineOfWait = null }) {
    this.lineOfWait = lineOfWait;
    this.box = box;
    this.waits = waits;
    this.markup = markup;
    this.note = note;
    this.writes = writes;
    this.exact = exact;
    this.drawn = drawn;
    this.program = null;
    this.marked = 0; // how many marks were made at once: a wait's mark asked for before is late
  }

  /** Follows a run (run.js): its files, what it writes, and the line it waits at; stepped, the
   * line of each step and the writes of the run so far. */
  activate(run) {
    run.onStarted(() => {
      this.clear();
      this.showProgram(run.name, { stepped: run.stepped });
    });
    run.onStep((state) => {
      this.marked += 1;
      this.mark(state.place, CURRENT);
      this.tellWait(null);
      this.clear();
      for (const piece of state.writes) this.noteWrite(piece);
    });
    run.onOutput((text, pieces) => {
      for (const piece of pieces) this.noteWrite(piece);
    });
    run.onWaiting((place) => {
      const still = () => run.waitsAt(place);
      if (!place?.lines || !this.lineOfWait) {
        this.markWait(place, still);
        return;
      }
      // The line, where it is one of the function's: otherwise the function's lines.
      const within = (line) => line && place.lines.some((one) => samePlace(one, line));
      this.lineOfWait(run, place).then(
        (line) => this.markWait(within(line) ? line : place, still),
        () => this.markWait(place, still),
      );
    });
    run.onEnded(() => {
      this.markWait(null);
      this.showProgram(this.program);
    });
  }

  /** Shows the program's files, and what the view shows of them, for a run stepped or not. */
  showProgram(name, { stepped = false } = {}) {
    this.program = name;
    this.showFiles();
    if (stepped) {
      this.note.textContent = `${name}'s own C++ files. The line the stepped run runs next is`
        + ' marked; the list of what it wrote holds the writes of the run so far, and says which'
        + ' come after this step.';
      return;
    }
    this.note.textContent = this.exact
      ? `${name}'s own C++ files. While it waits, the line it waits at is marked; the list of`
        + ' what it wrote leads to the line that put each piece into the output stream.'
      : `${name}'s own C++ files. While it waits, the line it waits at is marked (this browser`
        + ' tells only which function a program is in: the page finds the line by stepping a run'
        + ' with the same input to the same wait); the list of what it wrote leads to the function'
        + ' that put each piece into the output stream.';
  }

  /** Shows the files of the program, and only them. */
  showFiles() {
    for (const files of this.box.querySelectorAll('.program-source')) {
      files.hidden = files.dataset.program !== this.program;
    }
  }

  /** A new run: nothing written yet. */
  clear() {
    this.writes.replaceChildren();
  }

  /** Puts the files in the page, the first time a line is marked. */
  insertFiles() {
    const template = this.markup?.();
    if (!template) return;
    this.box.append(template.content);
    template.remove();
    this.markup = null;
    this.showFiles();
  }

  /** The elements of the place's lines. */
  linesOf(place) {
    if (!place) return [];
    return (place.lines ?? [place])
      .map(({ file, line }) => document.getElementById(`${this.program}:${file}:${line}`))
      .filter(Boolean);
  }

  /** Marks the place's lines (their elements) with the marker, and only them. */
  mark(place, marker) {
    this.insertFiles();
    for (const marked of this.box.querySelectorAll(marker.selector)) marker.clear(marked);
    const lines = this.linesOf(place);
    for (const line of lines) marker.set(line);
    if (lines.length) this.bringIntoView(lines[0]);
  }

  /** Scrolls the box (only it) so that the line shows. */
  bringIntoView(line) {
    const box = this.box.getBoundingClientRect();
    const shown = line.getBoundingClientRect();
    if (shown.top < box.top + 32 || shown.bottom > box.bottom) {
      this.box.scrollTop += shown.top - box.top - box.height / 3;
    }
  }

  /** Marks the line the program waits at, once the terminal has drawn, unless a mark was made
   * at once since (a step's); still() says whether the program still waits there then. No
   * place: nothing is marked. The step view says each step itself. */
  markWait(place, still = () => true) {
    const asked = this.marked;
    this.drawn(() => {
      if (this.marked !== asked) return;
      const marked = still() ? place : null;
      this.mark(marked, CURRENT);
      this.tellWait(marked);
    });
  }

  /** Says where the program waits now, in the live region: only when that changed, so that
   * a wait at the same place (a program run again up to it) is not said twice. No place: the
   * region is emptied, which says nothing. */
  tellWait(place) {
    let told = '';
    if (place) {
      const [line] = this.linesOf(place);
      const code = !place.lines && line ? `: ${line.textContent.trim()}` : '';
      told = `${this.program} waits ${place.lines ? '' : 'at '}${placeInWords(place)}${code}`;
    }
    if (this.waits.textContent !== told) this.waits.textContent = told;
  }

  /** Adds a piece of output ({ text, put, out, lineEnded }, as the runner gives it; made:
   * whether a stepped run has made it by the step shown) to the list of writes, with the place
   * that put it into the stream, if known, and, where the stream's buffer held it until another
   * place wrote it out, that place and why it went out then. */
  noteWrite({ text, put, out, lineEnded, made = true }) {
    const shown = text.replace(/\s+/g, ' ').trim();
    if (!shown) return;
    const item = document.createElement('li');
    if (!made) item.className = 'later';
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = put
      ? `“${shown}”, ${placeInWords(put)}${heldBack(put, out, lineEnded)}`
      : `“${shown}”`;
    if (!made) button.textContent += ' (not written yet at this step)';
    button.disabled = !put;
    button.addEventListener('click', () => this.mark(put, WRITTEN));
    item.append(button);
    this.writes.append(item);
  }
}

// The two marks: the place the program is at (waits at, or runs next), and the place that wrote
// the chosen output.
const CURRENT = {
  selector: '[aria-current="step"]',
  set: (line) => line.setAttribute('aria-current', 'step'),
  clear: (line) => line.removeAttribute('aria-current'),
};
const WRITTEN = {
  selector: 'li.written',
  set: (line) => line.classList.add('written'),
  clear: (line) => line.classList.remove('written'),
};

/** Where a piece that the stream's buffer held went out, in words, or nothing if it went out
 * where it was put in. */
function heldBack(put, out, lineEnded) {
  if (samePlace(put, out)) return '';
  const why = lineEnded ? 'when a line ended' : 'when the stream was flushed';
  const at = out ? `${out.lines ? '' : 'at '}${placeInWords(out)}, ${why}` : 'later';
  return `; held in the stream's buffer, it was written out ${at}`;
}

/** A place in words: "line 29 of F", or "in the function with lines 24 to 76 of F". */
function placeInWords(place) {
  if (!place.lines) return `line ${place.line} of ${place.file}`;
  const byFile = new Map();
  for (const { file, line } of place.lines) byFile.set(file, [...(byFile.get(file) ?? []), line]);
  const spans = [...byFile].map(([file, lines]) => {
    const low = Math.min(...lines);
    const high = Math.max(...lines);
    return low === high ? `line ${low} of ${file}` : `lines ${low} to ${high} of ${file}`;
  });
  return `in the function with ${spans.join(' and ')}`;
}
