// Makes the page: one self-contained HTML file with the terminal, the page's code and style, and
// both programs in one module, compressed and base64-encoded in data blocks. The
// Content-Security-Policy allows the one script (by its hash), WebAssembly compilation and inline
// styles, and nothing else: no request of any kind. The same inputs always give the same bytes:
// the module's compressor is Debian's lz4.
//
//     node web/maker/build.mjs --version V --out PAGE [--bundled JSON] [--notices FILE]
//                        --dwarfdump LLVM_DWARFDUMP --symbolizer LLVM_SYMBOLIZER
//                        --lz4 LZ4 --lz4-decoder LZ4_FRAME.wasm
//                        NAME=MODULE.wasm --debug-module MODULE_LINES.wasm
//                        --step-module STEP.wasm --step-records STEP.json
//
// With the module comes its copy from before it was stripped of its debug records (their code
// must be the same, byte for byte). The page shows each program's own C++ files beside
// the terminal: those that the line records name (source_files.mjs); and where the program is,
// from its call stack mapped through those records (line_records.mjs). What each program writes
// before its first wait, which the page shows before it has compiled the module, is found by
// running the module here (first_words.mjs).
//
// The page can also step through a run, line by line, with the stepping module (the programs
// built to report each line, step_module.mjs) and its records. Both come after the page's
// script, compressed as the module is, so that a page that does not step parses them once its
// first frame is drawn and never decodes them.
//
// The page shows the programs' licence, the notices of the libraries inside them (FILE, the
// build's THIRD-PARTY-NOTICES) and the licences of the npm packages bundled into it, which it
// also lists, with their versions and licences, in JSON.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import {
  codeOf, codeStart, functionBodies, functionLines, lineRecords, lineRows, ownCallers, placedRows,
} from './line_records.mjs';
import { bundledPackages } from './bundled_packages.mjs';
import { firstWords } from './first_words.mjs';
import { SCRIPT_BUNDLE } from './script_bundle.mjs';
import { decompress } from '../engine/lz4_frame.js';
import { escape, filesInLineTables, sourceMarkup } from './source_files.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const pageFolder = join(here, '..', 'page');

const args = process.argv.slice(2);
const option = (name) => args[args.indexOf(name) + 1];
const version = option('--version');
const out = option('--out');
const bundledList = args.includes('--bundled') ? option('--bundled') : '';
const notices = args.includes('--notices') ? option('--notices') : '';
const dwarfdump = option('--dwarfdump');
const symbolizer = option('--symbolizer');
const lz4 = option('--lz4');
const decoder = readFileSync(option('--lz4-decoder'));
const debugModule = option('--debug-module');
const stepModule = option('--step-module');
const stepRecords = readFileSync(option('--step-records'), 'utf8');
const [name, moduleFile] = args.find((arg) => arg.includes('=')).split('=');
const module = readFileSync(moduleFile);

const bundle = await build({
  entryPoints: [join(pageFolder, 'main.js')],
  absWorkingDir: root,
  ...SCRIPT_BUNDLE,
  legalComments: 'none', // the licences are shown in full on the page instead
  metafile: true,
  write: false,
});
const script = bundle.outputFiles[0].text.replaceAll('</script', '<\\/script').trim();

// The licences of the npm packages in the bundle, from their own LICENSE files.
// highlight.js is not in the code: it highlights the sources here, and its style is in the page.
const folders = bundledPackages(Object.keys(bundle.metafile.inputs), 'web')
  .concat({ name: 'highlight.js', dir: 'node_modules/highlight.js' })
  .sort((a, b) => (a.name < b.name ? -1 : 1));
const packages = folders.map(({ name, dir }) => {
  const meta = JSON.parse(readFileSync(join(root, dir, 'package.json'), 'utf8'));
  return { name, version: meta.version, license: meta.license, dir };
});
const licences = packages.map(({ name, version: packageVersion, license, dir }) => {
  const text = readFileSync(join(root, dir, 'LICENSE'), 'utf8').trim();
  const usedIn = name === 'highlight.js' ? "in the page's source view" : "in the page's code";
  return `${name} ${packageVersion} (${license}), ${usedIn}:\n\n${text}`;
});
// The programs' own licence comes first in the notices; without them, it is given here.
licences.unshift(notices
  ? readFileSync(notices, 'utf8').trim()
  : `console-demos ${version} (MIT):\n\n${readFileSync(join(root, 'LICENSE'), 'utf8').trim()}`);
if (bundledList) {
  const listed = packages.map(({ dir, ...rest }) => rest); // where they lie is this build's own
  writeFileSync(bundledList, `${JSON.stringify(listed, null, 2)}\n`);
}

// The module is stored as an LZ4 frame, which is far smaller (browsers spend time on each byte
// of a page before its script runs, wherever the byte stands), and the page's own decoder
// (lz4_frame.cpp, in a block before the module's) reads it within the page script's task, so that
// the program writes its prompt while the script runs (program_module.js).
// Both are split into blocks of 32 KiB of base64 text (whole groups of four characters): browsers
// parse one long text far more slowly than the same text in pieces.
const BLOCK_CHARACTERS = 32 * 1024;
const dataBlocks = (type, blockName, bytes) => {
  const packed = Buffer.from(bytes).toString('base64');
  const blocks = [];
  for (let at = 0; at < packed.length; at += BLOCK_CHARACTERS) {
    const text = packed.slice(at, at + BLOCK_CHARACTERS);
    blocks.push(`<script type="${type};base64" data-module="${blockName}">${text}</script>`);
  }
  return blocks.join('\n');
};
// What a tool writes to its standard output, given input: bytes, or text in an encoding.
const tool = (file, toolArgs, { input, encoding } = {}) => execFileSync(file, toolArgs,
  { input, encoding, maxBuffer: 256 * 1024 * 1024 });
/** A module as an LZ4 frame, checked to come back whole through the page's decoder. */
const lz4Frame = (file) => {
  const frame = tool(lz4,
    ['-12', '--content-size', '--no-frame-crc', '--quiet', '--stdout', file]);
  const content = decompress(new WebAssembly.Module(decoder), frame.length, (into) => {
    into.set(frame);
    return frame.length;
  });
  if (Buffer.compare(content, readFileSync(file)) !== 0) {
    throw new Error(`the page's LZ4 decoder does not give back ${file} from lz4's frame`);
  }
  return frame;
};
const moduleBlocks = [
  dataBlocks('application/wasm', 'lz4_frame', decoder),
  dataBlocks('application/x-lz4', name, lz4Frame(moduleFile)),
].join('\n');
const stepBlocks = [
  dataBlocks('application/x-lz4', `${name}_step`, lz4Frame(stepModule)),
  `<script type="application/json" id="${name}.steps">`
    + `${stepRecords.trim().replaceAll('<', '\\u003c')}</script>`,
].join('\n');

const hash = createHash('sha256').update(script).digest('base64');
const policy = [
  "default-src 'none'",
  `script-src 'sha256-${hash}' 'wasm-unsafe-eval'`,
  "style-src 'unsafe-inline'",
  "img-src data:", // the page's empty icon, which keeps browsers from asking for one
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

// The programs the module runs (engine/programs.cpp), each from the folder of its name; their own
// files are those the line records name in those folders.
const names = ['picture_demo', 'fraction_demo'];
const debugLine = tool(dwarfdump, ['--debug-line', debugModule], { encoding: 'utf8' });
const ownFiles = filesInLineTables(debugLine)
  .filter((path) => names.some((program) => path.startsWith(`${program}/`)));
const own = new Set(ownFiles);
if (Buffer.compare(codeOf(module), codeOf(readFileSync(debugModule))) !== 0) {
  throw new Error(`the code of ${debugModule} differs from the page's module, ${moduleFile}`);
}
// The rows of the module's line tables, with the C++ library's code that the compiler inlined
// into the programs' functions placed on the line of theirs that it was inlined into.
const rows = (() => {
  const all = lineRows(debugLine);
  const others = all.filter(({ path }) => path !== null && !own.has(path));
  const addresses = others.map(({ address }) => `0x${address.toString(16)}`).join('\n');
  const answers = tool(symbolizer,
    [`--obj=${debugModule}`, '--inlining', '--relativenames', '--output-style=JSON'],
    { input: addresses, encoding: 'utf8' });
  return placedRows(all, ownCallers(answers, own));
})();
// Where the program is, by the byte offsets of its frames (Chromium, Firefox) or by its
// functions alone (WebKit).
const records = {
  codeStart: codeStart(module),
  ...lineRecords(rows, ownFiles),
  functions: functionLines(rows, ownFiles, functionBodies(module)).functions,
};
const lines = `<script type="application/json" id="${name}.lines">`
  + `${JSON.stringify(records).replaceAll('<', '\\u003c')}</script>`;
// What each program writes before its first wait, which the page shows in its first frame,
// before it has compiled the module (first_words.mjs). Kept only where it is text that stands
// for its bytes exactly.
const compiledModule = new WebAssembly.Module(module);
const early = {};
for (const program of names) {
  const bytes = await firstWords(compiledModule, program);
  const text = bytes.toString('utf8');
  if (Buffer.from(text, 'utf8').equals(bytes)) early[program] = text;
}
const firstWordsBlock = '<script type="application/json" id="first-words">'
  + `${JSON.stringify(early).replaceAll('<', '\\u003c')}</script>`;
const style = (name) => readFileSync(join(root, 'node_modules/highlight.js/styles', name), 'utf8')
  .trim();

const values = {
  CONTENT_SECURITY_POLICY: policy,
  VERSION: version,
  XTERM_STYLE: readFileSync(join(root, 'node_modules/@xterm/xterm/css/xterm.css'), 'utf8').trim(),
  PAGE_STYLE: readFileSync(join(pageFolder, 'page.css'), 'utf8').trim(),
  SOURCE_STYLE: `${style('a11y-light.min.css')}\n@media (prefers-color-scheme: dark) {\n`
    + `${style('a11y-dark.min.css')}\n}`,
  SOURCES: sourceMarkup(ownFiles, root, names),
  LINES: lines,
  FIRST_WORDS: firstWordsBlock,
  LICENCES: escape(licences.join('\n\n\n')),
  MODULE: moduleBlocks,
  STEPPING: stepBlocks,
  SCRIPT: script,
};
const page = readFileSync(join(pageFolder, 'page.html'), 'utf8')
  .replace(/@([A-Z_]+)@/g, (whole, name) => (name in values ? values[name] : whole));
writeFileSync(out, page);
