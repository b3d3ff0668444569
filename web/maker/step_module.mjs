// Makes the stepping module and its records from the stepping build of the programs:
//   node step_module.mjs --dwarfdump LLVM_DWARFDUMP [--definitions NAME=VALUE,...]
//                        --records OUT.json --out OUT.wasm IN.wasm
// The records come from the module's own debugging records (step_records.mjs), for the files
// in the programs' folders; the module is rewritten to report each step (instrument.mjs).
// The definitions are those the sources were compiled with: one that renamed a function (each
// program's main=NAME_main, so that one module holds both) gives the function back the name its
// source gives it, which is the name the page shows.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { filesInLineTables } from './source_files.mjs';
import { instrument } from './instrument.mjs';
import { stepRecords } from './step_records.mjs';

const { values, positionals: [input] } = parseArgs({
  options: {
    dwarfdump: { type: 'string' },
    definitions: { type: 'string', default: '' },
    records: { type: 'string' },
    out: { type: 'string' },
  },
  allowPositionals: true,
});
const dump = (what) => execFileSync(values.dwarfdump, [what, input],
  { encoding: 'utf8', maxBuffer: 1 << 30 });
const debugLine = dump('--debug-line');
const programs = ['picture_demo', 'fraction_demo'];
const files = filesInLineTables(debugLine)
  .filter((path) => programs.some((program) => path.startsWith(`${program}/`)));
const records = stepRecords(dump('--debug-info'), debugLine, files);
const IDENTIFIER = /^[A-Za-z_]\w*$/;
const renamed = new Map(values.definitions.split(',').map((definition) => definition.split('='))
  .filter(([name, value]) => IDENTIFIER.test(name) && IDENTIFIER.test(value ?? ''))
  .map(([name, value]) => [value, name]));
for (const fn of records.functions) fn.name = renamed.get(fn.name) ?? fn.name;
const { module, reported } = instrument(readFileSync(input), records);
writeFileSync(values.records, `${JSON.stringify({ ...records, reported })}\n`);
writeFileSync(values.out, module);
