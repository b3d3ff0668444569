// Where the program is (its place): the line of its own source that a call from it into the host
// comes from, found from the program's call stack at that moment and the records of the very module
// the page runs (line_records.mjs). Chromium and Firefox give the byte offset of each WebAssembly
// frame: there the place is the exact line. WebKit gives only each frame's function: there the
// place is the function, with every line of the programs' files that it holds. Never a wrong line:
// a frame the records do not place is passed over.

/** Whether two places (a line, or a function's lines; null where unknown) are the same. */
export function samePlace(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

const OFFSET_FRAME = /wasm-function\[\d+\]:0x([0-9a-f]+)/g;
const FUNCTION_FRAME = /wasm-function\[(\d+)\]/g;

export class Locator {
  /** records, as the page's build wrote them for the module: { codeStart, files, entries } to
   * find lines by offset, and { files, functions } to find functions. exact: whether the
   * browser's stack traces give the byte offsets of WebAssembly frames (or only their
   * functions). */
  constructor(records, exact) {
    this.records = records;
    this.exact = exact;
  }

  /** The innermost frame of the stack (an Error's) in the programs' own files: { file, line }
   * where the offsets tell, { lines: [{ file, line }] } where only the function does; or null. */
  locate(stack) {
    return this.exact ? this.lineOf(String(stack)) : this.functionOf(String(stack));
  }

  lineOf(stack) {
    const { codeStart, files, entries } = this.records;
    for (const [, hex] of stack.matchAll(OFFSET_FRAME)) {
      const address = parseInt(hex, 16) - codeStart;
      let low = 0;
      let high = entries.length - 1;
      let found = -1;
      while (low <= high) {
        const middle = (low + high) >> 1;
        if (entries[middle][0] <= address) {
          found = middle;
          low = middle + 1;
        } else {
          high = middle - 1;
        }
      }
      if (found >= 0 && entries[found][1] >= 0) {
        return { file: files[entries[found][1]], line: entries[found][2] };
      }
    }
    return null;
  }

  functionOf(stack) {
    const { files, functions } = this.records;
    for (const [, index] of stack.matchAll(FUNCTION_FRAME)) {
      const lines = functions[index];
      if (lines) return { lines: lines.map(([file, line]) => ({ file: files[file], line })) };
    }
    return null;
  }
}
