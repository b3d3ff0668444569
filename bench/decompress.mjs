// Compares two ways from the page's data to each of its compiled modules (the programs' module,
// and the stepping module), taken in turns in one run in each engine:
// - lz4: the module's LZ4 frame in the page's blocks, decompressed by the page's own decoder
//   (web/engine/lz4_frame.js, with its module from the page's blocks);
// - gzip: the same module compressed by Debian's zopfli (a gzip member, the same bytes on every
//   run), decompressed by the browser's DecompressionStream('gzip').
// Both are read from blocks of base64 text of the page's length, in the same way, and both end
// in WebAssembly.compile. Each measurement loads a fresh page that holds the blocks and the
// bench's script only, so that nothing of the page's own runs beside it; the order of the two
// changes every round. Prints, per engine and module, the median, least and most time to the
// bytes and to the compiled module, their interquartile range, and a sign test over the rounds'
// paired times: a difference is beyond the noise when one way is faster in so many rounds that
// chance would give it less than once in 20 (two-sided). Prints the sizes: each module's
// blocks' base64 text, and the page gzip-compressed (as a server sends it) with each way.
//
//     node bench/decompress.mjs PAGE [ROUNDS [ENGINE ...]]
//
// ENGINE: chromium, firefox or webkit; all three by default. WebKit's browser needs an X
// display: without one, run the bench under xvfb-run -a. Needs zopfli (Debian's package
// zopfli).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'esbuild';
import { launch } from '../tests/web/browser/browsers.mjs';
import { decompress } from '../web/engine/lz4_frame.js';

// 101 rounds by default: in 41, Chromium's 2 to 4 ms between the two ways to the compiled module
// could not be told from chance on a busy machine; in 101 it could.
const [pagePath, roundsText = '101', ...chosen] = process.argv.slice(2);
const engines = chosen.length ? chosen : ['chromium', 'firefox', 'webkit'];
const rounds = Number(roundsText);
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const page = readFileSync(pagePath, 'utf8');

// The page's data blocks, by the module they hold: the decoder's, and one LZ4 frame per module.
const BLOCK = /<script type="([^"]+);base64" data-module="([^"]+)">([^<]*)<\/script>\n?/g;
const blocks = [...page.matchAll(BLOCK)];
const decoderBlocks = blocks.filter(([, type]) => type === 'application/wasm');
const frameBlocks = blocks.filter(([, type]) => type === 'application/x-lz4');
const names = [...new Set(frameBlocks.map(([, , name]) => name))];
if (!decoderBlocks.length || !names.length) {
  throw new Error(`${pagePath} holds no LZ4 frame with its decoder in data blocks`);
}
const joined = (some) => Buffer.from(some.map(([, , , text]) => text).join(''), 'base64');
const decoder = new WebAssembly.Module(joined(decoderBlocks));
const work = mkdtempSync(join(tmpdir(), 'decompress-'));

/** zopfli's gzip member of a file, or a message that says how to install zopfli. */
function zopfli(file) {
  try {
    return execFileSync('zopfli', ['-c', file]);
  } catch (error) {
    if (error.code !== 'ENOENT') throw error;
    throw new Error('zopfli is not installed: sudo apt-get install --no-install-recommends zopfli');
  }
}

/** Each module of the page: its frame's blocks, the module, and its gzip member in blocks of the
 * same length, named NAME_gzip. */
const modules = names.map((name) => {
  const own = frameBlocks.filter(([, , blockName]) => blockName === name);
  const frame = joined(own);
  const wasm = decompress(decoder, frame.length, (into) => {
    into.set(frame);
    return frame.length;
  });
  writeFileSync(join(work, `${name}.wasm`), wasm);
  const gzip = zopfli(join(work, `${name}.wasm`));
  const blockCharacters = own[0][3].length;
  const gzipText = gzip.toString('base64');
  const gzipBlocks = [];
  for (let at = 0; at < gzipText.length; at += blockCharacters) {
    gzipBlocks.push(`<script type="application/gzip;base64" data-module="${name}_gzip">${
      gzipText.slice(at, at + blockCharacters)}</script>`);
  }
  return { name, own, frame, wasm, gzip, gzipText, gzipBlocks };
});

// What runs in the browser: window.timeTo(way) gives the milliseconds from the blocks to the
// module's bytes and to the compiled module.
const script = await build({
  stdin: {
    contents: `import { decompress } from './web/engine/lz4_frame.js';
      const textsOf = (type, name) => [...document.querySelectorAll(
        \`script[type="\${type};base64"]\${name ? \`[data-module="\${name}"]\` : ''}\`)]
        .map((block) => block.textContent);
      const most = (texts) => texts.reduce((sum, text) => sum + text.length, 0);
      function readBase64(texts, into) {
        if (!into.setFromBase64) {
          const binary = atob(texts.join(''));
          for (let i = 0; i < binary.length; i += 1) into[i] = binary.charCodeAt(i);
          return binary.length;
        }
        return texts.reduce((at, text) => at + into.subarray(at).setFromBase64(text).written, 0);
      }
      const bytesOf = (texts) => {
        const into = new Uint8Array(most(texts));
        return into.subarray(0, readBase64(texts, into));
      };
      const ways = {
        lz4(name) {
          const texts = textsOf('application/x-lz4', name);
          const decoder = new WebAssembly.Module(bytesOf(textsOf('application/wasm')));
          return decompress(decoder, most(texts), (into) => readBase64(texts, into));
        },
        gzip(name) {
          const stream = new DecompressionStream('gzip');
          const writer = stream.writable.getWriter();
          writer.write(bytesOf(textsOf('application/gzip', \`\${name}_gzip\`)));
          writer.close();
          return new Response(stream.readable).arrayBuffer();
        },
      };
      window.timeTo = async (way, name) => {
        const started = performance.now();
        const bytes = await ways[way](name);
        const decoded = performance.now();
        await WebAssembly.compile(bytes);
        return [decoded - started, performance.now() - started];
      };`,
    resolveDir: root,
  },
  bundle: true,
  format: 'iife',
  minify: true,
  write: false,
});
const benchPage = join(work, 'blocks.html');
writeFileSync(benchPage, `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">
<title>blocks</title></head><body>
${[...decoderBlocks, ...frameBlocks].map(([block]) => block.trim()).join('\n')}
${modules.flatMap(({ gzipBlocks }) => gzipBlocks).join('\n')}
<script>${script.outputFiles[0].text.replaceAll('</script', '<\\/script')}</script></body></html>`);
const benchUrl = pathToFileURL(benchPage).href;

const sorted = (values) => [...values].sort((a, b) => a - b);
/** The q-quantile of values (0.5: the median), between the two nearest where it falls between. */
function quantile(values, q) {
  const ordered = sorted(values);
  const at = q * (ordered.length - 1);
  const below = ordered[Math.floor(at)];
  return below + (ordered[Math.ceil(at)] - below) * (at - Math.floor(at));
}
/** Two-sided sign test: how likely chance alone makes one way faster in `wins` of `n` rounds. */
function signTest(wins, n) {
  const fewer = Math.min(wins, n - wins);
  let p = 0;
  let term = 0.5 ** n; // C(n, 0) / 2^n
  for (let k = 0; k <= fewer; k += 1) {
    p += term;
    term *= (n - k) / (k + 1);
  }
  return Math.min(1, 2 * p);
}

/** Per module, the rounds' times of each way, in one browser of the engine. */
async function measure(engine) {
  const browser = await launch(engine);
  const times = Object.fromEntries(names.map((name) => [name, { lz4: [], gzip: [] }]));
  try {
    await browser.open(benchUrl);
    const has = await browser.evaluate("typeof DecompressionStream === 'function'");
    if (!has) return { missing: true };
    for (let round = 0; round < rounds; round += 1) {
      const order = round % 2 ? ['gzip', 'lz4'] : ['lz4', 'gzip'];
      for (const name of names) {
        for (const way of order) {
          await browser.openAfresh(benchUrl);
          const result = await browser.evaluate(`window.timeTo('${way}', '${name}')`);
          if (!Array.isArray(result)) throw new Error(`${engine}, ${name}, ${way}: ${result}`);
          times[name][way].push(result);
        }
      }
    }
  } finally {
    await browser.close();
  }
  return times;
}

const kb = (bytes) => `${(bytes / 1000).toFixed(1)} KB`;
const gzipped = (text) => kb(gzipSync(text, { level: 9 }).length);
const textLength = (some) => some.reduce((sum, [, , , text]) => sum + text.length, 0);
// The page as it would be with each module's gzip member in place of its frame, and no decoder.
const firstBlocks = new Map(modules.map(({ own, gzipBlocks }) => [own[0][0], gzipBlocks]));
const stored = new Set([...decoderBlocks, ...frameBlocks].map(([block]) => block));
const withGzip = page.replace(BLOCK, (block) => {
  if (firstBlocks.has(block)) return `${firstBlocks.get(block).join('\n')}\n`;
  return stored.has(block) ? '' : block;
});
console.log(`page: ${pagePath}; ${kb(page.length)}, ${gzipped(page)} gzipped; `
  + `decoder ${kb(textLength(decoderBlocks))} of base64`);
for (const { name, own, frame, wasm, gzip, gzipText } of modules) {
  console.log(`${name}: module ${kb(wasm.length)}; lz4: frame ${kb(frame.length)}, base64 `
    + `${kb(textLength(own))}; gzip (zopfli): ${kb(gzip.length)}, base64 ${kb(gzipText.length)}`);
}
console.log(`the page with gzip in place of lz4: ${kb(withGzip.length)}, ${gzipped(withGzip)} gzipped`);
const ms = (value) => value.toFixed(1).padStart(6);
for (const engine of engines) {
  const measured = await measure(engine);
  if (measured.missing) {
    console.log(`${engine}: no DecompressionStream; not measured`);
    continue;
  }
  for (const name of names) {
    const times = measured[name];
    for (const [stage, label] of [[0, 'to bytes'], [1, 'to module']]) {
      for (const way of ['lz4', 'gzip']) {
        const values = times[way].map((pair) => pair[stage]);
        console.log(`${engine} ${name} ${way.padEnd(4)} ${label.padEnd(9)}: `
          + `median ${ms(quantile(values, 0.5))} ms, min ${ms(quantile(values, 0))}, `
          + `max ${ms(quantile(values, 1))}, `
          + `IQR ${ms(quantile(values, 0.75) - quantile(values, 0.25))}`);
      }
      const differences = times.gzip.map((pair, i) => pair[stage] - times.lz4[i][stage]);
      const gzipFaster = differences.filter((d) => d < 0).length;
      const ties = differences.filter((d) => d === 0).length;
      const p = signTest(gzipFaster, rounds - ties);
      console.log(`${engine} ${name} ${label}: gzip - lz4 median ${ms(quantile(differences, 0.5))} `
        + `ms; gzip faster in ${gzipFaster} of ${rounds} rounds (${ties} ties), sign test p = `
        + `${p.toFixed(3)}: ${p < 0.05 ? 'beyond' : 'within'} the noise`);
    }
  }
}
