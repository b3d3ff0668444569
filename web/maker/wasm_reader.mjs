// Reads a WebAssembly module's bytes: unsigned LEB128 numbers, its sections, and how many
// functions its imports bring in (they come first among the module's function indices). A
// module that ends inside a number or a section stops the reader rather than be read past its
// end.

export const SECTION = { CUSTOM: 0, TYPE: 1, IMPORT: 2, EXPORT: 7, START: 8, ELEMENT: 9, CODE: 10 };

/** A cursor over bytes. */
export class Reader {
  constructor(bytes, at = 0) {
    this.bytes = bytes;
    this.at = at;
  }

  byte() {
    if (this.at >= this.bytes.length) throw new Error('the module ends inside an entry');
    return this.bytes[this.at++];
  }

  /** An unsigned LEB128 number. */
  u32() {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = this.byte();
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) return value;
    }
  }

  skipLeb() {
    while (this.byte() & 0x80);
  }

  /** Passes over a name: its length, then its bytes. */
  name() {
    const length = this.u32();
    this.at += length;
  }
}

/** The module's sections, in order: { id, start (of contents), end }. */
export function sections(bytes) {
  const found = [];
  const r = new Reader(bytes, 8); // after the magic number and version
  while (r.at < bytes.length) {
    const id = r.byte();
    const size = r.u32();
    if (r.at + size > bytes.length) throw new Error(`section ${id} runs past the module's end`);
    found.push({ id, start: r.at, end: r.at + size });
    r.at += size;
  }
  return found;
}

/** The first section of the id, or null. */
export function sectionOf(bytes, id) {
  return sections(bytes).find((section) => section.id === id) ?? null;
}

/** The number of functions that the import section (null: none) imports. */
export function importedFunctions(bytes, section) {
  if (!section) return 0;
  const r = new Reader(bytes, section.start);
  let functions = 0;
  for (let count = r.u32(); count > 0; count -= 1) {
    r.name(); // the module
    r.name(); // the field
    const kind = r.byte();
    if (kind === 0) { // a function: its type
      functions += 1;
      r.skipLeb();
    } else if (kind === 1 || kind === 2) { // a table (its element type first) or a memory
      if (kind === 1) r.at += 1;
      const flags = r.byte(); // its limits: the least, and the most where flags say
      r.skipLeb();
      if (flags & 1) r.skipLeb();
    } else if (kind === 3) { // a global: its type and mutability
      r.at += 2;
    } else { // a tag: its attribute and type
      r.at += 1;
      r.skipLeb();
    }
  }
  if (r.at !== section.end) throw new Error('the import section does not end as read');
  return functions;
}
