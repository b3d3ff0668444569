// Runs a WASI program (wasm32-wasi) under Node.js with the standard streams of this process,
// as a native program runs: the tests start the WebAssembly builds this way.
//
//     node --disable-warning=ExperimentalWarning web/run_wasi.mjs PROGRAM.wasm [ARGUMENT...]
//
// (Node.js warns on every start that its WASI is experimental; the option keeps standard error
// for the program.)
import { readFileSync } from 'node:fs';
import { WASI } from 'node:wasi';

const [program, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [program, ...args], env: {} });
const module = await WebAssembly.compile(readFileSync(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
