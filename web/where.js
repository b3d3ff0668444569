// Where the program is: the line of its own source that a call from it into the host comes
// from, found from the program's call stack at that moment (the byte offsets that Chromium and
// Firefox give for WebAssembly frames) and the line records of the very module the page runs
// (line_records.mjs). Browsers that give no offsets get no line: never a wrong one.

export class Where {
  /** records: { codeStart, files, entries } as the page's build wrote them. */
  constructor(records) {
    this.records = records;
  }

  /** The innermost frame of the stack (an Error's) in the programs' own files:
   * { file, line }, or null. */
  locate(stack) {
    const { codeStart, files, entries } = this.records;
    for (const [, hex] of String(stack).matchAll(/wasm-function\[\d+\]:0x([0-9a-f]+)/g)) {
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
}
