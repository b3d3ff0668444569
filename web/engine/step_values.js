// The values of a program's variables, read from its memory through the types of the stepping
// module's debugging records (web/maker/step_records.mjs): each value a tree of plain data, each
// node with where it lives in memory (address and size), so that a view can print it or draw it.

/** The size in bytes of a type of the debugging records (void's: 0). */
export function sizeOf(types, id) {
  if (id === null) return 0;
  const type = types[id];
  if (type.kind === 'base' || type.kind === 'struct') return type.size;
  if (type.kind === 'pointer' || type.kind === 'reference') return 4;
  if (type.kind === 'array') return type.counts.reduce((n, c) => n * c, sizeOf(types, type.target));
  if (type.target !== undefined) return sizeOf(types, type.target);
  return 0;
}

/** The name of a type as C++ writes it. */
export function typeName(types, id) {
  if (id === null) return 'void';
  const type = types[id];
  switch (type.kind) {
    case 'pointer': return `${typeName(types, type.target)} *`;
    case 'reference': return `${typeName(types, type.target)} &`;
    case 'const': return `const ${typeName(types, type.target)}`;
    case 'volatile': return `volatile ${typeName(types, type.target)}`;
    case 'array': return `${typeName(types, type.target)}[${type.counts.join('][')}]`;
    default: return type.name ?? '?';
  }
}

/** How many elements of an array, and how deep through pointers, a value shows. */
const FIRST_ELEMENTS = 4;
const POINTER_DEPTH = 2;
/** How many of a value's bytes a value that is not initialised shows. */
const FIRST_BYTES = 8;

const nothingUnset = { any: () => false, all: () => false };

/** The value of a type at an address of memory, as a tree whose every node is { type: its name
 * as C++ writes it, address, size: where it lives }, and besides:
 * - numbers, booleans and characters: value (a character as a string of one, its byte's code);
 * - pointers and references: pointsTo, the address they hold, and target, the value there (or
 *   null: a null pointer, void, or deeper than a value shows);
 * - classes: fields, [{ name, ...node }];
 * - arrays: count, and elements, the first of them;
 * - a node that would lie outside memory: outside: true, and nothing more.
 * unset tells which bytes the program has not set ({ any(address, size), all(address, size) }):
 * a number or pointer with any such byte, and a class or array with all its bytes such, is
 * marked unset: true, with bytes: its first bytes, and such a pointer is not followed. */
export function readValue(memory, types, id, address, depth = 0, unset = nothingUnset) {
  const name = typeName(types, id);
  const size = sizeOf(types, id);
  const node = { type: name, address, size };
  if (address < 0 || address + size > memory.buffer.byteLength) return { ...node, outside: true };
  if (id === null) return node;
  const type = types[id];
  const view = new DataView(memory.buffer);
  const marked = (value) => ({ ...value, unset: true,
    bytes: [...new Uint8Array(memory.buffer, address, Math.min(size, FIRST_BYTES))] });
  switch (type.kind) {
    case 'typedef':
    case 'const':
    case 'volatile':
      return { ...readValue(memory, types, type.target, address, depth, unset), type: name };
    case 'base': {
      const value = { ...node, value: baseValue(view, type, address) };
      return unset.any(address, size) ? marked(value) : value;
    }
    case 'pointer':
    case 'reference': {
      const pointsTo = view.getUint32(address, true);
      if (unset.any(address, size)) return marked({ ...node, pointsTo, target: null });
      const followed = pointsTo !== 0 && depth < POINTER_DEPTH && sizeOf(types, type.target) > 0;
      return { ...node, pointsTo,
        target: followed ? readValue(memory, types, type.target, pointsTo, depth + 1, unset)
          : null };
    }
    case 'struct': {
      const value = { ...node, fields: type.fields.map((field) => ({ name: field.name,
        ...readValue(memory, types, field.type, address + field.offset, depth, unset) })) };
      return size > 0 && unset.all(address, size) ? marked(value) : value;
    }
    case 'array': {
      const [count, ...rest] = type.counts;
      const element = rest.length > 0
        ? { kind: 'array', target: type.target, counts: rest } : null;
      const elementTypes = element ? { ...types, inner: element } : types;
      const elementId = element ? 'inner' : type.target;
      const step = sizeOf(elementTypes, elementId);
      const elements = [];
      // Of an array of arrays, the first of them: its first elements tell enough.
      const shown = Math.min(count, element ? 1 : FIRST_ELEMENTS);
      for (let i = 0; i < shown; i += 1) {
        elements.push(readValue(memory, elementTypes, elementId, address + i * step, depth,
          unset));
      }
      const value = { ...node, count, elements };
      return size > 0 && unset.all(address, size) ? marked(value) : value;
    }
    default: return node;
  }
}

function baseValue(view, { size, encoding }, address) {
  if (encoding === 'float') {
    return size === 4 ? view.getFloat32(address, true) : view.getFloat64(address, true);
  }
  const signedness = encoding === 'signed' || (encoding === 'char' && size === 1);
  const read = {
    1: signedness ? 'getInt8' : 'getUint8',
    2: signedness ? 'getInt16' : 'getUint16',
    4: signedness ? 'getInt32' : 'getUint32',
    8: signedness ? 'getBigInt64' : 'getBigUint64',
  }[size];
  const value = view[read](address, true);
  if (encoding === 'bool') return value !== 0;
  if (encoding === 'char') return String.fromCharCode(value & 0xff);
  return value;
}

/** The bytes of memory the program has not set, as readValue takes them: of each span
 * ({ start, before: the bytes it held when its variable's life began }), those that still hold
 * what they held then. */
export function unsetBytes(memory, spans) {
  const bytes = new Uint8Array(memory.buffer);
  const unsetAt = (at) => spans.some(({ start, before }) => at >= start
    && at < start + before.length && bytes[at] === before[at - start]);
  return {
    any: (address, size) => {
      for (let at = address; at < address + size; at += 1) if (unsetAt(at)) return true;
      return false;
    },
    all: (address, size) => {
      for (let at = address; at < address + size; at += 1) if (!unsetAt(at)) return false;
      return true;
    },
  };
}

/** The variables of one frame in scope at its row of the debugging records, each as { name,
 * ...its value }: the function's, then each block's. */
export function frameVariables(memory, debugInfo, { fn, frameBase, row }, unset) {
  const [address] = debugInfo.rows[row];
  const inScope = (ranges) => ranges.some(([low, high]) => address >= low && address < high);
  const variables = [];
  for (const scope of debugInfo.functions[fn].scopes) {
    if (!inScope(scope.ranges)) continue;
    for (const variable of scope.variables) {
      if (variable.offset === null) continue;
      variables.push({ name: variable.name, ...readValue(memory, debugInfo.types, variable.type,
        frameBase + variable.offset, 0, unset) });
    }
  }
  return variables;
}
