// What a program writes before it first waits, found when the page is made: the program is run
// in the page's own WASI host, under Node.js, with no input, and stopped at its first wait.
// The page shows these words at once, in its first frame, and starts the program itself once
// that frame is drawn; the runner then checks what the program writes against them.
import { webcrypto } from 'node:crypto';
import { ProgramStopped, WasiHost, run } from '../engine/wasi.js';

/** No input, ever: a read finds nothing yet, and waits. */
const NO_INPUT = { read: () => null, available: () => null, onInput: () => () => {} };

/** The bytes the program NAME in the module writes up to its first wait. Throws if it ends
 * without waiting, or fails. */
export async function firstWords(module, name) {
  const written = [];
  const host = new WasiHost(name, NO_INPUT, (bytes) => written.push(bytes), webcrypto);
  const waited = new Promise((resolve) => { host.waiting = resolve; });
  const ended = run(host, module).then(
    (status) => { throw new Error(`${name} ended with exit status ${status} before it waited`); },
    (error) => { if (!(error instanceof ProgramStopped)) throw error; },
  );
  await Promise.race([waited, ended]);
  host.stop();
  await ended;
  return Buffer.concat(written);
}
