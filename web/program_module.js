// The programs' module from its data blocks in the page, and its instances. The blocks of a
// module hold its base64 text in pieces, in order, all of one type. Blocks of type
// application/wasm;base64 hold the module as it is: it is compiled at once, on the page's
// thread, so that a program started by the page's script writes its first words before the
// script's task ends, with no task in between. Blocks of type application/gzip;base64 are
// smaller: their module is compiled in the background while it is decompressed. Where the browser
// refuses to compile or instantiate at once (older Chromium allowed only small modules on the
// page's thread, with a RangeError), the same is done in the background.

/** The bytes of the blocks' base64 text, in order (each block but the last holds whole groups of
 * four characters). Where the browser has its own decoder, it writes each block straight into
 * one array: for the module, 1 ms in Chromium, against 3 with the blocks' text joined first and
 * 8 with a loop over atob's characters, which runs cold. */
function bytesOf(blocks) {
  const texts = [...blocks].map((block) => block.textContent);
  if (Uint8Array.prototype.setFromBase64) {
    const most = texts.reduce((sum, text) => sum + Math.ceil(text.length / 4) * 3, 0);
    const bytes = new Uint8Array(most);
    let written = 0;
    for (const text of texts) written += bytes.subarray(written).setFromBase64(text).written;
    return bytes.subarray(0, written);
  }
  const binary = atob(texts.join(''));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** What now() gives, settled already; what later() gives where the browser refuses now(). */
function atOnce(now, later) {
  try {
    return Promise.resolve(now());
  } catch (error) {
    return error instanceof RangeError ? later() : Promise.reject(error);
  }
}

/** A promise of the module of data blocks (script elements, in order); blocks that hold no
 * module, or none at all, give a rejected promise. */
export function compileBlocks(blocks) {
  try {
    const [{ type }] = blocks;
    const bytes = bytesOf(blocks);
    if (type === 'application/wasm;base64') {
      return atOnce(() => new WebAssembly.Module(bytes), () => WebAssembly.compile(bytes));
    }
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return WebAssembly.compileStreaming(
      new Response(stream, { headers: { 'Content-Type': 'application/wasm' } }),
    );
  } catch (error) {
    return Promise.reject(error);
  }
}

/** A promise of an instance of the module: made at once where the browser allows. */
export function instantiate(module, imports) {
  return atOnce(() => new WebAssembly.Instance(module, imports),
    () => WebAssembly.instantiate(module, imports));
}
