// Runs a WASI program (wasm32-wasi) under Node.js with the standard streams of this process,
// as a native program runs: the tests start the WebAssembly builds this way.
//
//     node cmake/toolchains/run_wasi.mjs PROGRAM.wasm [ARGUMENT...]
//
// Node.js warns on every start that its WASI is experimental. Standard error is the program's,
// so that one warning is dropped (only it: any other warning still shows) before node:wasi is
// loaded. The import object is built as every Node.js from 18.20 on takes it.
import { readFileSync } from 'node:fs';

const emitWarning = process.emitWarning.bind(process);
process.emitWarning = (warning, ...rest) => {
  const type = typeof rest[0] === 'string' ? rest[0] : rest[0]?.type;
  if (type !== 'ExperimentalWarning') emitWarning(warning, ...rest);
};
const { WASI } = await import('node:wasi');

const [program, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [program, ...args], env: {} });
const module = await WebAssembly.compile(readFileSync(program));
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
process.exitCode = wasi.start(instance);
