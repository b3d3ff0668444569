// The running program's source beside the terminal: its own files (the page's build put them in
// a template), the line it waits at marked with aria-current="step", and the list of what it
// wrote, each piece leading to the line that wrote it. Lines are found by { file, line }.

// After the terminal has drawn what it was given: the source's thousand lines wait till then.
const afterPaint = (then) => requestAnimationFrame(() => setTimeout(then, 0));

export class SourceView {
  /** tellsWhere: whether this browser lets the page know where the program is. */
  constructor({ box, markup, note, writes, tellsWhere }) {
    this.box = box;
    this.markup = markup;
    this.note = note;
    this.writes = writes;
    this.tellsWhere = tellsWhere;
    this.program = null;
  }

  /** Shows the program's files. */
  show(name) {
    this.program = name;
    for (const files of this.box.querySelectorAll('.program-source')) {
      files.hidden = files.dataset.program !== name;
    }
    this.note.textContent = this.tellsWhere
      ? `${name}'s own C++ files. While it waits, the line it waits at is marked; the list of`
        + ' what it wrote leads to the line that wrote each piece.'
      : `${name}'s own C++ files. This browser does not tell where in its code a program is, so`
        + ' no line is marked.';
  }

  /** A new run: nothing written yet. */
  clear() {
    this.writes.replaceChildren();
  }

  attach() {
    if (!this.markup) return;
    this.box.append(this.markup.content);
    this.markup.remove();
    this.markup = null;
    this.show(this.program);
  }

  lineOf(place) {
    return place ? document.getElementById(`${this.program}:${place.file}:${place.line}`) : null;
  }

  /** Scrolls the box (only it) so that the line shows. */
  bringIntoView(line) {
    const box = this.box.getBoundingClientRect();
    const shown = line.getBoundingClientRect();
    if (shown.top < box.top + 32 || shown.bottom > box.bottom) {
      this.box.scrollTop += shown.top - box.top - box.height / 3;
    }
  }

  /** Marks the line the program waits at, once the terminal has drawn; still() says whether
   * the program still waits there then. No place: nothing is marked. */
  markWait(place, still = () => true) {
    afterPaint(() => {
      this.attach();
      for (const marked of this.box.querySelectorAll('[aria-current="step"]')) {
        marked.removeAttribute('aria-current');
      }
      const line = still() ? this.lineOf(place) : null;
      if (!line) return;
      line.setAttribute('aria-current', 'step');
      this.bringIntoView(line);
    });
  }

  /** Adds a piece of output to the list of writes, with the line that wrote it, if known. */
  noteWrite(text, place) {
    const shown = text.replace(/\s+/g, ' ').trim();
    if (!shown) return;
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = place ? `“${shown}”, line ${place.line} of ${place.file}` : `“${shown}”`;
    button.disabled = !place;
    button.addEventListener('click', () => {
      this.attach();
      for (const chosen of this.box.querySelectorAll('li.written')) {
        chosen.classList.remove('written');
      }
      const line = this.lineOf(place);
      line.classList.add('written');
      this.bringIntoView(line);
    });
    item.append(button);
    this.writes.append(item);
  }
}
