// Running a program rewritten by binaryen's wasm-opt --asyncify, for browsers without
// JavaScript Promise Integration (WebKit). A call that must wait makes the program unwind its
// stack into its own buffer and return from _start; once the promise settles, _start is called
// again and the program rewinds to where it was, where the call returns the promise's value.
//
// The buffer is the program's asyncify_room, a data symbol whose address the link exports: its
// first word is its size; the unwinding state (where the saved stack grows, and where it must
// end) takes two words after it, and the saved stack the rest.

import { instantiate } from './program_module.js';

const STATE = 16; // the offset of the unwinding state in the room (the size word, aligned)

/**
 * Instantiates the module with imports(suspending), where suspending(fn) wraps an import that
 * may return a promise, and runs _start to its end. ready(exports) is called once the instance
 * exists (the host takes its memory then).
 */
export async function runAsyncified(module, imports, ready) {
  let unwinding = false;
  let rewinding = false;
  let pending = null;
  let value = 0;
  let exports = null;
  const suspending = (fn) => (...args) => {
    if (rewinding) {
      exports.asyncify_stop_rewind();
      rewinding = false;
      return value;
    }
    const result = fn(...args);
    if (!(result instanceof Promise)) return result;
    pending = result;
    const view = new DataView(exports.memory.buffer);
    const room = exports.asyncify_room.value;
    const state = room + STATE;
    view.setUint32(state, state + 8, true);
    view.setUint32(state + 4, state + view.getUint32(room, true), true);
    exports.asyncify_start_unwind(state);
    unwinding = true;
    return 0;
  };
  const instance = await instantiate(module, imports(suspending));
  exports = instance.exports;
  ready(exports);
  for (;;) {
    exports._start();
    if (!unwinding) return;
    exports.asyncify_stop_unwind();
    unwinding = false;
    value = await pending;
    exports.asyncify_start_rewind(exports.asyncify_room.value + STATE);
    rewinding = true;
  }
}
