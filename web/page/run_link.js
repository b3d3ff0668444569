// A run's link: the page's address with #NAME, which starts that program, and the keys typed
// into the run, by the wait they came in:
//
//     #NAME?input=KEYS&input=KEYS...[&step=N]
//
// The first KEYS are typed once the program first waits, the second once it waits again, and so
// on, each as the keys typed while it waited there (or, for the first, before it first waited):
// the program reads them as it read them in the run, and the screen is the run's screen. KEYS
// are the characters the terminal sent, percent-encoded as by encodeURIComponent: Enter is %0D,
// Ctrl-C %03 (the Stop button's, too), Ctrl-D %04. A link with one input types it all at the
// first wait. With step=N (last, a whole number from 1), the run is stepped (stepping.js) and
// opens paused at its step N. Nothing but `input=` parts and a last `step=` may follow the
// name; `+` is a plus and `?` a question mark, as the link says.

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
 * the step it is paused at, if it is stepped. */
export function linkOf(name, byWait, step = null) {
  const inputs = [...byWait];
  while (inputs.length && !inputs[inputs.length - 1]) inputs.pop();
  // Half a surrogate pair cannot be percent-encoded; the program read U+FFFD for it.
  const parts = inputs.map((keys) => `input=${encodeURIComponent(wellFormed(keys))}`);
  if (step !== null) parts.push(`step=${step}`);
  return parts.length ? `${name}?${parts.join('&')}` : name;
}

const STEP = /^step=([1-9][0-9]{0,8})$/;

/** What a fragment (without #) says: { name, inputs, step } (keys by wait, and the step to open
 * the run paused at, or null), { name, error } when what follows the name is not a run's input,
 * or null when the name itself is malformed. */
export function readLink(fragment) {
  const query = fragment.indexOf('?');
  let name;
  try {
    name = decodeURIComponent(query < 0 ? fragment : fragment.slice(0, query));
  } catch {
    return null; // a malformed escape names nothing
  }
  const inputs = [];
  if (query < 0 || query === fragment.length - 1) return { name, inputs, step: null };
  const parts = fragment.slice(query + 1).split('&');
  let step = null;
  if (parts[parts.length - 1].startsWith('step=')) {
    const number = STEP.exec(parts.pop());
    if (!number) return { name, error: 'its step is not a whole number from 1' };
    step = Number(number[1]);
  }
  for (const part of parts) {
    if (!part.startsWith('input=')) {
      return { name, error: 'what follows the program\'s name is not input=KEYS' };
    }
    try {
      inputs.push(decodeURIComponent(part.slice('input='.length)));
    } catch {
      return { name, error: 'its input has a malformed %-escape' };
    }
  }
  return { name, inputs, step };
}
