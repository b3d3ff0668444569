// Measures the stepping module under Node.js: its size (and gzipped), the steps of each
// program's complete run, and the time to reach a step (the run from the start to it, on a fresh
// instance, as every jump to a step takes), for the last step and the middle one.
//
//     node bench/step.mjs STEP_MODULE STEP_RECORDS
//
// (build/web/web/programs_step.wasm and .json after a build of the web preset.)
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { runToStep } from '../web/engine/stepper.js';

const RUNS = 5;
const [moduleFile, recordsFile] = process.argv.slice(2);
const bytes = readFileSync(moduleFile);
const module = new WebAssembly.Module(bytes);
const records = JSON.parse(readFileSync(recordsFile, 'utf8'));
const input = (text) => new TextEncoder().encode(text);

console.log(`stepping module: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} `
  + `gzipped; records: ${readFileSync(recordsFile).length} bytes`);
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
for (const run of [
  { name: 'fraction_demo', input: input('2147483647 1\n') },
  { name: 'picture_demo', input: input('x') },
]) {
  const whole = await runToStep(module, records, { ...run, step: Infinity });
  const times = (step) => {
    const taken = [];
    return (async () => {
      for (let i = 0; i < RUNS; i += 1) {
        const start = performance.now();
        await runToStep(module, records, { ...run, step });
        taken.push(performance.now() - start);
      }
      return median(taken).toFixed(1);
    })();
  };
  console.log(`${run.name}: ${whole.steps} steps, and then it is ${whole.status}; to the last `
    + `step ${await times(whole.steps)} ms, to the middle one `
    + `${await times(Math.ceil(whole.steps / 2))} ms (median of ${RUNS})`);
}
