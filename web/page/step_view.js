// The controls and the state of a stepped run (stepped_run.js): the buttons that move it, each with
// its key, the slider over every step so far, the call stack, the variables of each frame with
// what differs from the step shown before (changed since it, going forward; what it was there,
// going back), and the text that the output stream still holds. Each step is said once, in a
// live region of its own: its line and what differs. Focus stays on a control that works: when
// the button in use can no longer be used there, Step forward, which always can, takes it.
import { describe, escapeText } from './value_text.js';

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

/** Which way a move went from one state to another: 'back' to an earlier one, else 'forward'
 * (a wait or an end is past the step it stops after). */
function direction(from, to) {
  if (to.steps !== from.steps) return to.steps < from.steps ? 'back' : 'forward';
  return from.status !== 'step' && to.status === 'step' ? 'back' : 'forward';
}

export class StepView {
  /**
   * section: the element that holds the controls and views (the ids below are within it).
   * move(how, step): asks for a move: how is 'forward', 'over', 'out', 'back' or 'to' (step N).
   * toPicture(): brings the picture's view to the reader.
   */
  constructor({ section, move, toPicture }) {
    this.section = section;
    this.toPicture = toPicture;
    this.buttons = new Map(MOVES.map(({ id, move: how }) => [how, section.querySelector(`#${id}`)]));
    this.slider = section.querySelector('#step-slider');
    this.count = section.querySelector('#step-count');
    this.said = section.querySelector('#step-said');
    this.stack = section.querySelector('#call-stack');
    this.variables = section.querySelector('#variables');
    this.buffer = section.querySelector('#stream-buffer');
    this.shown = new Map(); // what each variable of the step shown held, by frame and name
    this.shownState = null; // the state shown: { steps, status }
    // Enter held on a button clicks it again at each repeat of the key: those clicks are
    // repeats too (a click by a key has no pointer's click count).
    this.keyRepeats = false;
    for (const [how, button] of this.buttons) {
      button.addEventListener('click', (event) => {
        move(how, { repeat: event.detail === 0 && this.keyRepeats });
      });
    }
    this.slider.addEventListener('input', () => move('to', { step: Number(this.slider.value) }));
    section.addEventListener('keyup', () => { this.keyRepeats = false; });
    section.addEventListener('keydown', (event) => {
      this.keyRepeats = event.repeat;
      if (event.altKey || event.ctrlKey || event.metaKey || event.target.matches('input[type=text]')) {
        return;
      }
      const found = MOVES.find(({ key }) => key === event.key.toLowerCase());
      const button = found && this.buttons.get(found.move);
      if (!button || button.disabled) return;
      event.preventDefault();
      // A key held down repeats: its moves coalesce, so that the page keeps up with it. Separate
      // presses each take their move.
      move(found.move, { repeat: event.repeat });
    });
    this.clear();
  }

  /** Follows a run (run.js): a stepped run's states, each against the one shown before it. A
   * run starts and ends with nothing stepped. */
  activate(run) {
    run.onStarted(() => this.clear());
    run.onStep((state, previous) => this.render(state, previous));
    run.onEnded(() => this.clear());
  }

  /** Moves focus to the controls: Step forward, which always works. */
  focusControls() {
    const button = this.buttons.get('forward');
    button.scrollIntoView({ block: 'nearest' });
    button.focus();
  }

  /** Enables the buttons as enabled says; the focus on one that is disabled goes to Step
   * forward (a disabled button drops focus, and the keys beside the buttons work only while
   * focus is in the section). */
  enable(enabled) {
    const focused = document.activeElement;
    for (const [how, button] of this.buttons) button.disabled = !enabled(how);
    const dropped = [...this.buttons.values()].some((button) => button === focused
      && button.disabled);
    if (dropped) this.buttons.get('forward').focus();
  }

  /** Nothing stepped: only Step forward, which starts a stepped run. */
  clear() {
    this.enable((how) => how === 'forward');
    if (document.activeElement === this.slider) this.buttons.get('forward').focus();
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
    this.shownState = null;
  }

  /** Shows a state of the run (stepped_run.js's), and says it, with what the program wrote since
   * the state shown before (previous, or null), if that came before it. Of the state: known, the
   * most steps of the run so far; whole, whether that is the whole run (it goes no further);
   * standing, how the run stands, in words, or ''. */
  render(state, previous) {
    const { known, whole, standing: status } = state;
    const written = new TextDecoder().decode(state.stdout);
    const earlier = previous && new TextDecoder().decode(previous.stdout);
    const wrote = earlier !== null && written.startsWith(earlier)
      ? written.slice(earlier.length) : '';
    const position = `step ${state.steps} of ${known}${whole ? '' : ' so far'}`;
    this.slider.disabled = false;
    this.slider.max = Math.max(known, 1);
    this.slider.value = state.steps;
    this.slider.setAttribute('aria-valuetext', position);
    this.count.textContent = status ? `${position}: ${status}` : position;
    const atStart = state.steps <= 1 && state.status === 'step';
    const onward = state.status === 'step';
    this.enable((how) => ({ forward: true, back: !atStart, over: onward,
      out: onward && state.depth > 1 })[how]);

    this.stack.replaceChildren(...state.stack.map((frame) => {
      const item = document.createElement('li');
      item.textContent = frameInWords(frame);
      return item;
    }));
    const before = this.shownState;
    const way = before ? direction(before, state) : 'forward';
    const changes = this.showVariables(state, before && { steps: before.steps, way });
    this.shownState = { steps: state.steps, status: state.status };
    const held = new TextDecoder().decode(state.buffered);
    this.buffer.textContent = held
      ? `Held in std::cout's buffer, not on the terminal yet: “${escapeText(held)}”`
      : "std::cout's buffer holds nothing that is not on the terminal.";

    // Said once: where the step is, and what differs (not the whole table), in words that say
    // which way the move went.
    const where = state.stack.length ? ` ${frameInWords(state.stack[0])}.` : '';
    const listed = changes.slice(0, MOST_SAID).join('; ')
      + `${changes.length > MOST_SAID ? `; and ${changes.length - MOST_SAID} more` : ''}`;
    let changed = '';
    if (changes.length && way === 'back') {
      changed = ` Back from step ${before.steps}, here: ${listed}.`;
    } else if (changes.length) {
      changed = ` Changed since step ${before.steps}: ${listed}.`;
    }
    const output = wrote.trim() ? ` Wrote: “${wrote.replace(/\s+/g, ' ').trim()}”.` : '';
    this.said.textContent = `${this.count.textContent.replace(/\.?$/, '.')}${where}${changed}`
      + output;
  }

  /** The variables of each frame, each name with its value, and what differs from the state
   * shown before (from: { steps, way }, or null) marked in words and by style: forward, "changed
   * from 0"; back, "2147483647 at step 12, later". Returns what differs in words: forward
   * "a = 5 (was 0)", back "a = 0 (2147483647 at step 12)". */
  showVariables(state, from) {
    const shown = new Map();
    const changes = [];
    const tables = state.stack.map((frame) => {
      // A frame is known by its call: a new call of a function has its own variables.
      const frameKey = `${frame.call}`;
      const table = document.createElement('table');
      table.createCaption().textContent = frameInWords(frame);
      const head = table.createTHead().insertRow();
      // The column compares with the step shown before, which after a jump or a move back is
      // not the step before by number.
      const against = from ? `from step ${from.steps}` : 'from the step shown before';
      for (const title of ['name', 'type', 'value', against]) {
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
        let mark = '';
        if (from && before !== undefined && before !== text) {
          const back = from.way === 'back';
          changes.push(back ? `${variable.name} = ${text} (${before} at step ${from.steps})`
            : `${variable.name} = ${text} (was ${before})`);
          mark = back ? `${before} at step ${from.steps}, later` : `changed from ${before}`;
        }
        body.append(this.variableRow(variable, text, mark, state));
      }
      return table;
    });
    this.variables.replaceChildren(...tables);
    this.shown = shown;
    return changes;
  }

  /** A variable's row; mark: what differs from the state shown before, in words, or ''. */
  variableRow(variable, text, mark, state) {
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
    if (state.storage !== null && !variable.unset && variable.pointsTo === state.storage) {
      const link = document.createElement('button');
      link.type = 'button';
      link.className = 'link';
      link.textContent = 'see the picture';
      link.addEventListener('click', () => this.toPicture());
      value.append(' (', link, ')');
    }
    const differs = document.createElement('td');
    differs.textContent = mark;
    if (mark) row.classList.add('changed');
    row.append(name, type, value, differs);
    return row;
  }
}
