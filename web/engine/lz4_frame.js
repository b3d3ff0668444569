// The page's LZ4 decoder (lz4_frame.cpp, a WebAssembly module of its own): decompresses one
// frame at once, on the page's thread. It gets the programs' module, stored compressed, to the
// compiler sooner than the browser's own gzip decoder does (bench/decompress.mjs).

const PAGE = 65536; // bytes in a page of WebAssembly memory

/** The content of the LZ4 frame that write(into) writes into the array it is given (room for
 * most bytes), returning how many bytes it wrote, decompressed by a new instance of the decoder
 * module. The content is a view of that instance's memory. Throws if the frame is damaged. */
export function decompress(decoder, most, write) {
  const {
    memory, lz4_frame_size: sizeOf, lz4_frame_decode: decode, __heap_base: heapBase,
  } = new WebAssembly.Instance(decoder).exports;
  const room = (end) => {
    const short = end - memory.buffer.byteLength;
    if (short > 0) memory.grow(Math.ceil(short / PAGE));
  };
  const frame = heapBase.value;
  room(frame + most);
  const length = write(new Uint8Array(memory.buffer, frame, most));
  const size = sizeOf(frame, length);
  if (size < 0) throw new Error(`not an LZ4 frame that the page can read (${size})`);
  room(frame + length + size);
  const result = decode(frame, length, frame + length, size);
  if (result !== 0) throw new Error(`a damaged LZ4 frame (${result})`);
  return new Uint8Array(memory.buffer, frame + length, size);
}
