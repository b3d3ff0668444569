// The controls and the state of a stepped run (stepping.js): the buttons that move it, each with
// its key, the slider over every step so far, the call stack, the variables of each frame with
// what changed since the step shown before, and the text that the output stream still holds.
// Each step is said once, in a live region of its own: its line and what changed.
import { describe } from './value_text.js';

// The moves, by the button of each and its key: the keys work while focus is in the stepping
// section, away from the terminal and the text fields, where a letter is typed.
const MOVES = [
  { id: 'step-forward', key: 'f', move: 'forward' },
  { id: 'step-over', key: 'o', move: 'over' },
  { id: 'step-out', key: 'u', move: 'out' },
  { id: 'step-back', key: 'b', move: 'back' },
];

// At most how many changes a step's announcement names.
const MOST_SAID = 3;

/** A frame's place in words: "Frac::add, line 36 of fraction_demo/Main.cpp". */
const frameInWords = ({ name, file, line }) => `${name}, line ${line} of ${file}`;

export class StepView {
  /**
   * section: the element that holds the controls and views (the ids below are within it).
   * move(how, step): asks for a move: how is 'forward', 'over', 'out', 'back' or 'to' (step N).
   * showPicture(): brings the picture's view to the reader.
   */
  constructor({ section, move, showPicture }) {
    this.section = section;
    this.showPicture = showPicture;
    this.buttons = new Map(MOVES.map(({ id, move: how }) => [how, section.querySelector(`#${id}`)]));
    this.slider = section.querySelector('#step-slider');
    this.count = section.querySelector('#step-count');
    this.said = section.querySelector('#step-said');
    this.stack = section.querySelector('#call-stack');
    this.variables = section.querySelector('#variables');
    this.buffer = section.querySelector('#stream-buffer');
    this.shown = new Map(); // what each variable of the step shown held, by frame and name
    for (const [how, button] of this.buttons) button.addEventListener('click', () => move(how));
    this.slider.addEventListener('input', () => move('to', Number(this.slider.value)));
    section.addEventListener('keydown', (event) => {
      if (event.altKey || event.ctrlKey || event.metaKey || event.target.matches('input[type=text]')) {
        return;
      }
      const found = MOVES.find(({ key }) => key === event.key.toLowerCase());
      const button = found && this.buttons.get(found.move);
      if (!button || button.disabled) return;
      event.preventDefault();
      move(found.move);
    });
    this.clear();
  }

  /** Nothing stepped: only Step forward, which starts a stepped run. */
  clear() {
    for (const [how, button] of this.buttons) button.disabled = how !== 'forward';
    this.slider.disabled = true;
    this.slider.min = 1;
    this.slider.max = 1;
    this.slider.value = 1;
    this.slider.removeAttribute('aria-valuetext');
    this.count.textContent = 'Not stepping.';
    this.stack.replaceChildren();
    this.variables.replaceChildren();
    this.buffer.textContent = '';
    this.said.textContent = '';
    this.shown = new Map();
  }

  /** Shows a state of the run (engine/stepper.js's), with known the most steps of the run so
   * far, and says it; status: how the run stands, in words, or ''; wrote: what the program
   * wrote since the step shown before, if that came before this one, or ''. */
  show(state, known, status, wrote = '') {
    const position = `step ${state.steps} of ${known}`;
    this.slider.disabled = false;
    this.slider.max = Math.max(known, 1);
    this.slider.value = state.steps;
    this.slider.setAttribute('aria-valuetext', position);
    this.count.textContent = status ? `${position}: ${status}` : position;
    const atStart = state.steps <= 1 && state.status === 'step';
    this.buttons.get('back').disabled = atStart;
    const onward = state.status === 'step';
    this.buttons.get('over').disabled = !onward;
    this.buttons.get('out').disabled = !onward || state.depth <= 1;

    this.stack.replaceChildren(...state.stack.map((frame) => {
      const item = document.createElement('li');
      item.textContent = frameInWords(frame);
      return item;
    }));
    const changes = this.showVariables(state);
    const held = new TextDecoder().decode(state.buffered);
    this.buffer.textContent = held
      ? `Held in std::cout's buffer, not on the terminal yet: “${held}”`
      : "std::cout's buffer holds nothing that is not on the terminal.";

    // Said once: where the step is, and what changed (not the whole table).
    const where = state.stack.length ? ` ${frameInWords(state.stack[0])}.` : '';
    const changed = changes.length
      ? ` Changed: ${changes.slice(0, MOST_SAID).join('; ')}`
        + `${changes.length > MOST_SAID ? `; and ${changes.length - MOST_SAID} more` : ''}.`
      : '';
    const output = wrote.trim() ? ` Wrote: “${wrote.replace(/\s+/g, ' ').trim()}”.` : '';
    this.said.textContent = `${this.count.textContent.replace(/\.?$/, '.')}${where}${changed}`
      + output;
  }

  /** The variables of each frame, each name with its value, a change marked in words and by
   * style; returns the changes in words ("a = 5"). */
  showVariables(state) {
    const shown = new Map();
    const changes = [];
    const tables = state.stack.map((frame) => {
      // A frame is known by its call: a new call of a function has its own variables.
      const frameKey = `${frame.call}`;
      const table = document.createElement('table');
      table.createCaption().textContent = frameInWords(frame);
      const head = table.createTHead().insertRow();
      for (const title of ['name', 'type', 'value', 'since the step before']) {
        const cell = document.createElement('th');
        cell.scope = 'col';
        cell.textContent = title;
        head.append(cell);
      }
      if (frame.variables.length === 0) {
        const cell = table.createTBody().insertRow().insertCell();
        cell.colSpan = 4;
        cell.textContent = 'No variables in scope.';
      }
      const body = table.createTBody();
      for (const variable of frame.variables) {
        const text = describe(variable);
        const key = `${frameKey}:${variable.name}`;
        shown.set(key, text);
        const before = this.shown.get(key);
        const isChanged = before !== undefined && before !== text;
        if (isChanged) changes.push(`${variable.name} = ${text}`);
        body.append(this.variableRow(variable, text, isChanged, state));
      }
      return table;
    });
    this.variables.replaceChildren(...tables);
    this.shown = shown;
    return changes;
  }

  variableRow(variable, text, isChanged, state) {
    const row = document.createElement('tr');
    const name = document.createElement('th');
    name.scope = 'row';
    name.textContent = variable.name;
    const type = document.createElement('td');
    type.textContent = variable.type;
    const value = document.createElement('td');
    value.textContent = text;
    if (variable.unset) value.classList.add('not-set');
    // A pointer or reference to the picture's storage leads to its view.
    if (state.storage !== null && variable.pointsTo === state.storage) {
      const link = document.createElement('button');
      link.type = 'button';
      link.className = 'link';
      link.textContent = 'see the picture';
      link.addEventListener('click', () => this.showPicture());
      value.append(' (', link, ')');
    }
    const mark = document.createElement('td');
    mark.textContent = isChanged ? 'changed' : '';
    if (isChanged) row.classList.add('changed');
    row.append(name, type, value, mark);
    return row;
  }
}
