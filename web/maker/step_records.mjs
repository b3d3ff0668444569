// The records a stepper needs, read from the stepping module's own debugging records (the text
// of llvm-dwarfdump --debug-info and --debug-line), for the programs' own files only: the
// statement rows where a line begins, the functions with their frame-base local, the variables
// with their place in the frame and the scope where they live, and their types. Nothing here is
// kept by hand: a rebuilt module gives the records of the sources as they are.

import { posix } from 'node:path';
import { lineTableRows } from './line_tables.mjs';

/** The debugging entries of --debug-info text, as a tree: { offset, tag, attrs, children }.
 * attrs maps each attribute's name to its text, with the lines that continue it (ranges). */
export function entries(debugInfo) {
  const root = { tag: 'root', attrs: {}, children: [], indent: -1 };
  const byOffset = new Map();
  const stack = [root];
  let last = null;
  let attr = null;
  for (const line of debugInfo.split('\n')) {
    const die = /^0x([0-9a-f]+):( +)(DW_TAG_\w+|NULL)/.exec(line);
    if (die) {
      attr = null;
      if (die[3] === 'NULL') {
        last = null;
        continue;
      }
      const indent = die[2].length;
      while (stack[stack.length - 1].indent >= indent) stack.pop();
      last = { offset: parseInt(die[1], 16), tag: die[3].slice(7), attrs: {}, children: [],
        indent };
      stack[stack.length - 1].children.push(last);
      stack.push(last);
      byOffset.set(last.offset, last);
      continue;
    }
    const attribute = /^\s+DW_AT_(\w+)\s+\((.*)$/.exec(line);
    if (attribute && last) {
      attr = attribute[1];
      last.attrs[attr] = attribute[2].replace(/\)$/, '');
    } else if (attr && last && /^\s+\[0x/.test(line)) {
      last.attrs[attr] += `\n${line.trim()}`;
    } else if (!line.trim()) {
      attr = null;
    }
  }
  return { root, byOffset };
}

const quoted = (text) => /"((?:[^"\\]|\\.)*)"/.exec(text ?? '')?.[1] ?? null;
const number = (text) => (text === undefined ? null : Number(/^(0x[0-9a-f]+|\d+)/.exec(text)?.[1]));
const reference = (text) => (text === undefined ? null : parseInt(text, 16));

/** The code ranges of an entry: [[low, high]], from low_pc/high_pc or its list of ranges. */
function rangesOf({ attrs }) {
  if (attrs.low_pc !== undefined && attrs.high_pc !== undefined) {
    return [[number(attrs.low_pc), number(attrs.high_pc)]];
  }
  if (attrs.ranges !== undefined) {
    return [...attrs.ranges.matchAll(/\[0x([0-9a-f]+), 0x([0-9a-f]+)\)/g)]
      .map(([, low, high]) => [parseInt(low, 16), parseInt(high, 16)]);
  }
  return [];
}

const ENCODINGS = {
  DW_ATE_signed: 'signed', DW_ATE_unsigned: 'unsigned', DW_ATE_boolean: 'bool',
  DW_ATE_signed_char: 'char', DW_ATE_unsigned_char: 'char', DW_ATE_UTF: 'char',
  DW_ATE_float: 'float',
};

/** The types that `roots` (entry offsets) reach, by offset: base, pointer, reference, typedef,
 * const, volatile, struct (classes too, with their fields), array and other. */
function typesFrom(roots, byOffset, complete) {
  const types = {};
  const pending = [...roots];
  while (pending.length > 0) {
    const offset = pending.pop();
    if (offset === null || types[offset]) continue;
    let die = byOffset.get(offset);
    // A class only declared in one file is the one defined in another.
    if (die?.attrs.declaration !== undefined) die = complete.get(quoted(die.attrs.name)) ?? die;
    if (!die) throw new Error(`a type at 0x${offset.toString(16)} is not among the entries`);
    const { tag, attrs } = die;
    const target = reference(attrs.type);
    const name = quoted(attrs.name);
    let type;
    if (tag === 'base_type') {
      type = { kind: 'base', name, size: number(attrs.byte_size),
        encoding: ENCODINGS[attrs.encoding] ?? 'other' };
    } else if (tag === 'pointer_type' || tag === 'reference_type'
      || tag === 'rvalue_reference_type') {
      type = { kind: tag === 'pointer_type' ? 'pointer' : 'reference', target };
    } else if (tag === 'typedef' || tag === 'const_type' || tag === 'volatile_type') {
      type = { kind: tag.replace('_type', ''), name, target };
    } else if (tag === 'structure_type' || tag === 'class_type') {
      const fields = die.children.filter((child) => child.tag === 'member'
        && child.attrs.data_member_location !== undefined).map((child) => ({
        name: quoted(child.attrs.name), offset: number(child.attrs.data_member_location),
        type: reference(child.attrs.type),
      }));
      type = { kind: 'struct', name, size: number(attrs.byte_size), fields };
      pending.push(...fields.map((field) => field.type));
    } else if (tag === 'array_type') {
      const counts = die.children.filter((child) => child.tag === 'subrange_type')
        .map(({ attrs: range }) => (range.count !== undefined ? number(range.count)
          : number(range.upper_bound) + 1));
      type = { kind: 'array', target, counts };
    } else {
      type = { kind: 'other', name };
    }
    types[offset] = type;
    if (target !== null && type.kind !== 'other') pending.push(target);
  }
  return types;
}

/** The place of a variable: its DW_OP_fbreg offset, or null where it has another. */
function frameOffset(location) {
  const match = /^DW_OP_fbreg ([+-]\d+)$/.exec(location ?? '');
  return match ? Number(match[1]) : null;
}

/** The entry that declares a function: for a member function defined outside its class, the
 * declaration in the class, which the definition refers to; otherwise the function itself. */
function declarationOf(die, byOffset) {
  for (const [name, value] of Object.entries(die.attrs)) {
    if (name.endsWith('_pc') || !/^0x[0-9a-f]+( |$)/.test(value)) continue; // code addresses
    const target = byOffset.get(reference(value));
    if (target?.tag === 'subprogram' && target.attrs.declaration !== undefined) return target;
  }
  return die;
}

/** The name a function is shown by: qualified by its class or namespace, where named. */
function functionName(die, byOffset, parents) {
  const declaration = declarationOf(die, byOffset);
  const own = quoted(declaration.attrs.name) ?? quoted(die.attrs.name) ?? '?';
  const scope = parents.get(declaration);
  const outer = scope && ['class_type', 'structure_type'].includes(scope.tag)
    ? quoted(scope.attrs.name) : null;
  return { name: outer ? `${outer}::${own}` : own, declaration };
}

/**
 * The records of the programs' own `files` (relative paths) from llvm-dwarfdump's --debug-info
 * and --debug-line texts of the stepping module:
 * { files, functions: [{ name, ranges, frameBase, file, line, scopes: [{ ranges, variables }] }],
 *   rows: [[address, file index, line, function index]], types }.
 * A scope's variables: { name, type, offset, line (its declaration's), parameter }. The first
 * scope of a function is its whole body; the rest are its blocks, innermost last. Rows are the
 * statement rows of the functions' code in address order, one for each change of line.
 */
export function stepRecords(debugInfo, debugLine, files) {
  const index = new Map(files.map((path, i) => [path, i]));
  const fileOf = (text) => {
    const path = quoted(text);
    if (path === null) return -1;
    const normal = posix.normalize(path);
    const found = files.findIndex((own) => normal === own || normal.endsWith(`/${own}`));
    return found;
  };
  const { root, byOffset } = entries(debugInfo);
  const parents = new Map();
  const walk = (die) => {
    for (const child of die.children) {
      parents.set(child, die);
      walk(child);
    }
  };
  walk(root);
  const units = root.children.filter(({ tag, attrs }) => tag === 'compile_unit'
    && index.has(posix.normalize(quoted(attrs.name) ?? '')));
  const functions = [];
  const typeRoots = [];
  const collect = (die) => {
    for (const child of die.children) {
      if (child.tag === 'subprogram' && child.attrs.low_pc !== undefined) functions.push(child);
      else if (child.tag === 'namespace' || child.tag === 'class_type'
        || child.tag === 'structure_type') collect(child);
    }
  };
  units.forEach(collect);
  const records = functions.map((die) => ({ die, ...functionName(die, byOffset, parents) }))
    .filter(({ die, declaration }) => fileOf(die.attrs.decl_file
      ?? declaration.attrs.decl_file) >= 0)
    .map(({ die, name, declaration }) => {
    const base = /DW_OP_WASM_location 0x0 0x([0-9a-f]+)/.exec(die.attrs.frame_base ?? '');
    const scopes = [];
    const scope = (block, ranges) => {
      const variables = [];
      scopes.push({ ranges, variables });
      for (const child of block.children) {
        if (child.tag === 'variable' || child.tag === 'formal_parameter') {
          const type = reference(child.attrs.type);
          typeRoots.push(type);
          variables.push({ name: quoted(child.attrs.name), type,
            offset: frameOffset(child.attrs.location),
            line: number(child.attrs.decl_line), parameter: child.tag === 'formal_parameter' });
        } else if (child.tag === 'lexical_block') {
          scope(child, rangesOf(child));
        }
      }
    };
    scope(die, rangesOf(die));
    // A function with no variables in its frame may keep its frame base elsewhere (a global).
    if (!base && scopes.some(({ variables }) => variables.length > 0)) {
      throw new Error(`${name} has variables but no frame base in a WebAssembly local`);
    }
    return { name, ranges: rangesOf(die), frameBase: base ? parseInt(base[1], 16) : null,
      file: fileOf(die.attrs.decl_file ?? declaration.attrs.decl_file),
      line: number(die.attrs.decl_line ?? declaration.attrs.decl_line), scopes };
  }).sort((a, b) => a.ranges[0][0] - b.ranges[0][0]);
  return { files: [...files], functions: records, rows: statementRows(debugLine, index, records),
    types: typesFrom(typeRoots, byOffset, definedClasses(units)) };
}

/** The classes and structures the units define (not only declare), by name. */
function definedClasses(units) {
  const found = new Map();
  const visit = (die) => {
    for (const child of die.children) {
      if (['class_type', 'structure_type'].includes(child.tag)
        && child.attrs.declaration === undefined && child.attrs.name !== undefined) {
        found.set(quoted(child.attrs.name), child);
      }
      if (child.tag === 'namespace') visit(child);
    }
  };
  units.forEach(visit);
  return found;
}

/** The statement rows in the functions' code, each where the line changes within a function. */
function statementRows(debugLine, index, functions) {
  const rows = lineTableRows(debugLine)
    .filter(({ path, line, statement, endSequence }) => statement && !endSequence && line !== 0
      && index.has(path))
    .map(({ address, path, line }) => [address, index.get(path), line]);
  const placed = [];
  let fn = 0;
  for (const [address, file, line] of rows) {
    while (fn < functions.length && functions[fn].ranges[0][1] <= address) fn += 1;
    if (fn === functions.length) break;
    if (address < functions[fn].ranges[0][0]) continue;
    const last = placed[placed.length - 1];
    if (last && last[0] === address) placed.pop();
    const before = placed[placed.length - 1];
    // The first row of a function is its prologue's: the line it sets is not the body's.
    if (before && before[3] === fn && before[1] === file && before[2] === line
      && before[0] !== functions[fn].ranges[0][0]) continue;
    placed.push([address, file, line, fn]);
  }
  return placed;
}
