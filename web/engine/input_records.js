// A program's standard input as a terminal gives it: records (a line, a key; an empty one is
// the end of input) that reads take in order. A read takes at most what it asks for of the next
// record and never joins two, as a terminal's read never joins two lines. The WASI host reads
// it through read(), available() and onInput(); a terminal's line discipline adds the records as
// they are typed, and a run to a step is given them all up front.

export class InputRecords {
  /** records: the records there are already (Uint8Array each). began(index): told when a read
   * first takes from the record at index, counting every record added since the start. */
  constructor(records = [], { began = () => {} } = {}) {
    this.records = [...records];
    this.began = began;
    this.taken = 0; // the records read to their end, and dropped
    this.at = 0; // how much of the next record is taken
    this.listeners = new Set();
  }

  /** Adds a record, and tells the listeners. */
  push(record) {
    this.records.push(record);
    for (const listener of [...this.listeners]) listener();
  }

  /** Drops every record not read yet (a terminal's signal throws away unread input). */
  clear() {
    this.taken += this.records.length;
    this.records = [];
    this.at = 0;
  }

  /** What a read takes: at most max bytes of the next record (empty: end of input), or null if
   * there is nothing yet. */
  read(max) {
    if (this.records.length === 0) return null;
    if (this.at === 0) this.began(this.taken);
    const record = this.records[0];
    const piece = record.subarray(this.at, this.at + max);
    this.at += piece.length;
    if (this.at >= record.length) {
      this.records.shift();
      this.taken += 1;
      this.at = 0;
    }
    return piece;
  }

  /** Whether a read would return at once: the bytes it would get, and whether input ends. */
  available() {
    if (this.records.length === 0) return null;
    const bytes = this.records[0].length - this.at;
    return { bytes, end: bytes === 0 };
  }

  /** Calls listener at each record added from now on, until the returned function is called. */
  onInput(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
