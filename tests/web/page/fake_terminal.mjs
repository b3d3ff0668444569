// A stand-in for xterm.js's terminal in the page's tests under Node.js.

/** What the screen holds since the last reset, drawn as xterm.js draws: a little later, except
 * for the first write after typed input that finds nothing pending, which is drawn at once. */
export class FakeTerminal {
  constructor() {
    this.screen = '';
    this.pending = [];
    this.typed = false;
  }

  input(data, wasUserInput) {
    if (wasUserInput) this.typed = true;
  }

  write(data, drawn) {
    const text = typeof data === 'string' ? data : new TextDecoder().decode(data);
    if (this.typed && this.pending.length === 0) {
      this.typed = false;
      this.screen += text;
      drawn?.();
      return;
    }
    this.pending.push(text);
    setTimeout(() => {
      this.screen += this.pending.shift();
      drawn?.();
    }, 1);
  }

  reset() {
    this.screen = ''; // what is still pending is drawn after it, as in xterm.js
  }
}
