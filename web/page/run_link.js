// A run's link: the page's address with #NAME, which starts that program, and the keys typed
// into the run, by the wait they came in:
//
//     #NAME?input=KEYS&input=KEYS...[&step=N | &after=N]
//
// The first KEYS are typed once the program first waits, the second once it waits again, and so
// on, each as the keys typed while it waited there (or, for the first, before it first waited):
// the program reads them as it read them in the run, and the screen is the run's screen. KEYS
// are the characters the terminal sent, percent-encoded as by encodeURIComponent: Enter is %0D,
// Ctrl-C %03 (the Stop button's, too), Ctrl-D %04. A link with one input types it all at the
// first wait. With step=N or after=N (last, a whole number from 1), the run is stepped
// (stepping.js) and opens paused: at its step N, before that line runs; or, with after=N, where
// the run stands once step N has run and it waits, was stopped or has ended. Nothing but
// `input=` parts and a last `step=` or `after=` may follow the name; `+` is a plus and `?` a
// question mark, as the link says.

import { wellFormed } from './line_discipline.js';

/** The keys typed into one run, by the wait they came in. */
export class RunKeys {
  constructor() {
    this.byWait = [''];
    this.waits = 0;
  }

  /** The program starts to wait: keys from now on come in this wait. */
  waited() {
    if (this.waits > 0) this.byWait.push('');
    this.waits += 1;
  }

  typed(keys) {
    this.byWait[this.byWait.length - 1] += keys;
  }
}

/** The address's fragment (without #) for a run of the program name with keys by wait, and
 * where it is paused, if it is stepped: at = { step, after }, after whether the run stands
 * past its step `step` (waiting, stopped or ended) rather than before it. */
export function linkOf(name, byWait, at = null) {
  const inputs = [...byWait];
  while (inputs.length && !inputs[inputs.length - 1]) inputs.pop();
  // Half a surrogate pair cannot be percent-encoded; the program read U+FFFD for it.
  const parts = inputs.map((keys) => `input=${encodeURIComponent(wellFormed(keys))}`);
  if (at !== null) parts.push(`${at.after ? 'after' : 'step'}=${at.step}`);
  return parts.length ? `${name}?${parts.join('&')}` : name;
}

// The most digits of a step: more than any run takes before its step budget ends it.
const STEP_DIGITS = 9;
const PAUSE = /^(step|after)=/;

/** A part of the address as the status line quotes it: shortened, if it is long. */
const quoted = (part) => `“${part.length > 40 ? `${part.slice(0, 39)}…` : part}”`;

/** The step of a step= or after= part: { step } or { error }. */
function stepOf(text) {
  if (text === '') return { error: 'its step is empty' };
  if (!/^[0-9]+$/.test(text)) return { error: `its step, ${quoted(text)}, is not a whole number` };
  if (/^0+$/.test(text)) return { error: 'its step is 0, and steps count from 1' };
  if (text.startsWith('0')) {
    const written = text.replace(/^0+/, '');
    return { error: `its step, ${quoted(text)}, begins with 0 (write it as ${written})` };
  }
  if (text.length > STEP_DIGITS) {
    return { error: `its step, ${quoted(text)}, has more than ${STEP_DIGITS} digits` };
  }
  return { step: Number(text) };
}

/** What a fragment (without #) says: { name, inputs, step, after } (keys by wait, and the step to
 * open the run paused at, or null, and whether past it), { name, error } when what follows the
 * name is not a run's input, or null when the name itself is malformed. */
export function readLink(fragment) {
  const query = fragment.indexOf('?');
  let name;
  try {
    name = decodeURIComponent(query < 0 ? fragment : fragment.slice(0, query));
  } catch {
    return null; // a malformed escape names nothing
  }
  const inputs = [];
  if (query < 0 || query === fragment.length - 1) return { name, inputs, step: null, after: false };
  const parts = fragment.slice(query + 1).split('&');
  if (parts.includes('')) {
    return { name, error: 'it has an empty part (an & with nothing after it, or two together)' };
  }
  let step = null;
  let after = false;
  const last = PAUSE.exec(parts[parts.length - 1]);
  if (last) {
    const read = stepOf(parts.pop().slice(last[0].length));
    if (read.error) return { name, error: read.error };
    ({ step } = read);
    after = last[1] === 'after';
  }
  for (const part of parts) {
    if (PAUSE.test(part)) {
      return { name, error: `its ${quoted(part)} is not its last part, where a step must be` };
    }
    if (!part.startsWith('input=')) {
      return { name, error: `its part ${quoted(part)} is neither input=KEYS nor, last, step=N` };
    }
    try {
      inputs.push(decodeURIComponent(part.slice('input='.length)));
    } catch {
      return { name, error: 'its input has a malformed %-escape' };
    }
  }
  return { name, inputs, step, after };
}
