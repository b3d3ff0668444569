// Running a program where the engine cannot suspend WebAssembly (WebKit has no JavaScript
// Promise Integration). A call that must wait ends the run there: its promise is awaited, and
// the program is run again from its start, on a fresh instance, with every call that reached
// outside it (its input and output, the clocks, randomness) answered from a journal of the
// earlier runs instead of made again, up to and including the call that waited; from there on
// it runs on. Given the same answers the program takes the same steps and leaves the same
// memory, so each run goes on from exactly where the last one waited, and what it wrote
// reaches the terminal once.

import { instantiate } from './program_module.js';
import { ANSWER_REGIONS, ERRNO } from './wasi_abi.js';

/** What a call throws to end the run at a wait (it passes through the program's frames). */
const WAITS = Symbol('the run waits');

/** A journal entry for a call that returned result: its arguments, and the bytes it wrote. */
function entry(memory, name, args, result) {
  const regions = result === ERRNO.SUCCESS
    ? ANSWER_REGIONS[name](new DataView(memory.buffer), ...args)
      .map(([pointer, length]) => [pointer, new Uint8Array(memory.buffer, pointer, length).slice()])
    : [];
  return { name, args, result, regions };
}

/**
 * Instantiates the module with imports(outside), where outside(name, fn) wraps each call that
 * reaches outside the program (those that wait may return a promise), runs _start to its end,
 * and again after each wait. ready(exports) is called with each instance's exports, once it
 * exists (the host takes its memory then). Rejects with what ended the program, or what its
 * wait was rejected with.
 */
export async function runReplaying(module, imports, ready) {
  const journal = [];
  for (;;) {
    let memory = null;
    let next = 0; // the journal's entry for the next call
    let waiting = null;
    const outside = (name, fn) => (...args) => {
      if (next < journal.length) {
        const earlier = journal[next];
        if (earlier.name !== name || earlier.args.some((arg, i) => arg !== args[i])) {
          throw new Error(`the program did not repeat its run: it called ${name} where it `
            + `had called ${earlier.name}`);
        }
        next += 1;
        const bytes = new Uint8Array(memory.buffer);
        for (const [pointer, written] of earlier.regions) bytes.set(written, pointer);
        return earlier.result;
      }
      const result = fn(...args);
      if (result instanceof Promise) {
        waiting = { name, args, result };
        throw WAITS;
      }
      journal.push(entry(memory, name, args, result));
      next += 1;
      return result;
    };
    const { exports } = await instantiate(module, imports(outside));
    memory = exports.memory;
    ready(exports);
    try {
      exports._start();
      return;
    } catch (error) {
      if (error !== WAITS) throw error;
    }
    // The call's promise writes its answer into this run's memory once it has it.
    const result = await waiting.result;
    journal.push(entry(memory, waiting.name, waiting.args, result));
  }
}
