// Values read from a program's memory (engine/step_values.js's trees) as text, as C++ writes
// them: numbers, characters in quotes, classes and arrays in braces, pointers by their address.

/** The characters C++ writes with a backslash in a character or string literal. */
const ESCAPES = new Map([['\0', '\\0'], ['\x07', '\\a'], ['\b', '\\b'], ['\t', '\\t'],
  ['\n', '\\n'], ['\v', '\\v'], ['\f', '\\f'], ['\r', '\\r'], ['\\', '\\\\']]);

/** Text as the inside of a C++ literal quoted by `quote`, with `escaped(code)` telling which
 * other characters take an escape, written by `wide` as \u (decoded text) or else as \x. */
function escape(text, quote, escaped, wide) {
  return [...text].map((char) => {
    if (char === quote) return `\\${char}`;
    if (ESCAPES.has(char)) return ESCAPES.get(char);
    const code = char.codePointAt(0);
    if (!escaped(code)) return char;
    return wide && code > 0x7f ? `\\u${code.toString(16).padStart(4, '0')}`
      : `\\x${code.toString(16).padStart(2, '0')}`;
  }).join('');
}

/** Characters (bytes) as the inside of a C++ literal quoted by `quote` (' or "): each control
 * character and byte outside ASCII by its escape ('\0', '\t', '\x1b', '\xc3'), the quote and
 * the backslash escaped, the rest as it is. */
export function escapeChars(text, quote = "'") {
  return escape(text, quote, (code) => code < 0x20 || code === 0x7f || (code > 0x7f && code < 0x100),
    false);
}

/** Decoded text, such as what a stream holds, with its control characters (C0, DEL and C1) and
 * backslashes written as C++ escapes, so that each shows (a tab as \t, ESC as \x1b, CSI as
 * \u009b); letters outside ASCII stay as they are. */
export function escapeText(text) {
  return escape(text, null, (code) => code < 0x20 || (code >= 0x7f && code < 0xa0), true);
}

const hex = (address) => `0x${address.toString(16)}`;
const hexBytes = (bytes) => bytes.map((byte) => byte.toString(16).padStart(2, '0')).join(' ');

/** A value as one line of text: 6, 'c', '\t', true, {n = 1, d = 6}, 0x1234 -> {...},
 * [720] {...}; one the program has not set as its bytes: not initialised (4 bytes: 78 08 00
 * 00). */
export function describe(value) {
  if (value.unset) {
    const more = value.size > value.bytes.length ? ' …' : '';
    return `not initialised (${value.size} byte${value.size === 1 ? '' : 's'}: `
      + `${hexBytes(value.bytes)}${more})`;
  }
  if (value.outside) return `(outside memory at ${hex(value.address)})`;
  if (value.fields) {
    return `{${value.fields.map((field) => `${field.name} = ${describe(field)}`).join(', ')}}`;
  }
  if (value.elements) {
    const more = value.count > value.elements.length ? ', ...' : '';
    return `[${value.count}] {${value.elements.map(describe).join(', ')}${more}}`;
  }
  if (value.pointsTo !== undefined) {
    const to = hex(value.pointsTo);
    return value.target ? `${to} -> ${describe(value.target)}` : to;
  }
  if (typeof value.value === 'string') return `'${escapeChars(value.value)}'`;
  return value.value === undefined ? '?' : String(value.value);
}
