// The programs' module from its data blocks in the page, and its instances. The blocks of a
// module hold its base64 text in pieces, in order, all of one type. Blocks of type
// application/wasm;base64 hold the module as it is: it is compiled at once, on the page's
// thread, so that a program started by the page's script writes its first words before the
// script's task ends, with no task in between. Blocks of type application/gzip;base64 are
// smaller: their module is compiled in the background while it is decompressed. Where the browser
// refuses to compile or instantiate at once (older Chromium allowed only small modules on the
// page's thread, with a RangeError), the same is done in the background.

/** The bytes of a base64 text: by the browser's own decoder where it has one (for the module,
 * 2 ms against 8 in Chromium, where a loop over atob's characters runs cold). */
function decode(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const binary = atob(text);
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
    const bytes = decode([...blocks].map((block) => block.textContent.trim()).join(''));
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
