// The programs' module from its data blocks in the page, and its instances. The blocks of a
// module hold its base64 text in pieces, in order, all of one type. Blocks of type
// application/x-lz4;base64 hold an LZ4 frame, which the page's decoder (lz4_frame.js) reads at
// once, on the page's thread: it reaches the compiled module sooner than the browser's own gzip
// decoder, which works only in tasks of its own (docs/performance.md has the figures).
// Blocks of type application/wasm;base64 hold a module as it is (the decoder's own), compiled at
// once too. Where the browser refuses to compile or instantiate at once on the page's thread (it
// may allow only small modules there, and throws a RangeError), the same is done in the
// background.
import { decompress } from './lz4_frame.js';

/** The blocks' base64 text, and at most how many bytes it gives. */
function textsOf(blocks) {
  const texts = [...blocks].map((block) => block.textContent);
  return { texts, most: texts.reduce((sum, text) => sum + Math.ceil(text.length / 4) * 3, 0) };
}

/** Writes the bytes of base64 texts, in order (each but the last holds whole groups of four
 * characters), into an array with room for them all; returns how many it wrote. Where the
 * browser has its own decoder, it writes each block straight into the array, with no joined
 * text and no loop over characters. */
function writeBase64(texts, into) {
  if (Uint8Array.prototype.setFromBase64) {
    let written = 0;
    for (const text of texts) written += into.subarray(written).setFromBase64(text).written;
    return written;
  }
  const binary = atob(texts.join(''));
  for (let i = 0; i < binary.length; i += 1) into[i] = binary.charCodeAt(i);
  return binary.length;
}

/** The bytes of the blocks' base64 text, in order. */
function bytesOf(blocks) {
  const { texts, most } = textsOf(blocks);
  const bytes = new Uint8Array(most);
  return bytes.subarray(0, writeBase64(texts, bytes));
}

/** The content of the LZ4 frame in the blocks, read by the decoder's module in its blocks. */
function lz4FrameOf(blocks, decoderBlocks) {
  const { texts, most } = textsOf(blocks);
  return decompress(new WebAssembly.Module(bytesOf(decoderBlocks)), most,
    (into) => writeBase64(texts, into));
}

/** What now() gives, settled already; what later() gives where the browser refuses now(). */
function atOnce(now, later) {
  try {
    return Promise.resolve(now());
  } catch (error) {
    return error instanceof RangeError ? later() : Promise.reject(error);
  }
}

/** A promise of the module of data blocks (script elements, in order); an LZ4 frame's blocks
 * need those of the decoder's module. Blocks that hold no module, or none at all, give a
 * rejected promise. */
export function compileBlocks(blocks, decoderBlocks = []) {
  try {
    const [{ type }] = blocks;
    const bytes = type === 'application/x-lz4;base64'
      ? lz4FrameOf(blocks, decoderBlocks)
      : bytesOf(blocks);
    return atOnce(() => new WebAssembly.Module(bytes), () => WebAssembly.compile(bytes));
  } catch (error) {
    return Promise.reject(error);
  }
}

/** A promise of an instance of the module: made at once where the browser allows. */
export function instantiate(module, imports) {
  return atOnce(() => new WebAssembly.Instance(module, imports),
    () => WebAssembly.instantiate(module, imports));
}
