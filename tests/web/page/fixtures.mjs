// The recorded runs the views' tests feed them (record_fixtures.mjs writes them): JSON, with
// bytes as base64, big integers as text, and a picture as runs of equal pixels.
import { readFileSync } from 'node:fs';
import { Run } from '../../../web/page/run.js';

const PIXEL_BYTES = 12;

/** A picture's bytes as [[pixel's bytes in base64, how many in a row], ...]. */
function pixelRuns(bytes) {
  const runs = [];
  for (let at = 0; at < bytes.length; at += PIXEL_BYTES) {
    const pixel = Buffer.from(bytes.subarray(at, at + PIXEL_BYTES)).toString('base64');
    if (runs.length && runs.at(-1)[0] === pixel) runs.at(-1)[1] += 1;
    else runs.push([pixel, 1]);
  }
  return runs;
}

export function encode(key, value) {
  if (typeof value === 'bigint') return { $bigint: String(value) };
  if (key === 'picture' && value instanceof Uint8Array) return { $pixels: pixelRuns(value) };
  if (value instanceof Uint8Array) return { $bytes: Buffer.from(value).toString('base64') };
  return value;
}

function decode(key, value) {
  if (typeof value?.$bigint === 'string') return BigInt(value.$bigint);
  if (typeof value?.$bytes === 'string') return new Uint8Array(Buffer.from(value.$bytes, 'base64'));
  if (Array.isArray(value?.$pixels)) {
    const count = value.$pixels.reduce((n, [, times]) => n + times, 0);
    const bytes = new Uint8Array(count * PIXEL_BYTES);
    let at = 0;
    for (const [pixel, times] of value.$pixels) {
      const one = Buffer.from(pixel, 'base64');
      for (let i = 0; i < times; i += 1, at += PIXEL_BYTES) bytes.set(one, at);
    }
    return bytes;
  }
  return value;
}

/** The fixture of a program: { name, keys, run: [[event, ...values]], steps: [state] }. */
export function fixture(name) {
  const file = new URL(`fixtures/${name}.json`, import.meta.url);
  return JSON.parse(readFileSync(file, 'utf8'), decode);
}

/** A run of the program as a view sees it, with the view activated on it: a run not stepped
 * (its place and picture follow its waiting and ended events), or, stepped, one whose step(
 * state) shows the state after the one shown before it. */
export function runFor(view, name, { stepped = false, picture = () => null } = {}) {
  const run = new Run(name, { stepped });
  let waitingAt = null;
  let over = false;
  run.onWaiting((place) => { waitingAt = place; });
  run.onEnded(() => { over = true; });
  run.waitsAt = (place) => place === waitingAt && !over;
  run.picture = picture;
  let previous = null;
  run.step = (state) => {
    run.emit('step', state, previous);
    previous = state;
  };
  /** Gives the run its events, as [event, ...values]. */
  run.play = (events) => {
    for (const [event, ...values] of events) run.emit(event, ...values);
  };
  view.activate(run);
  return run;
}
