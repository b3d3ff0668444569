// A program may keep storage whose address its module exports under the program's name, as
// NAME_storage: picture_demo's picture, which the page draws from the program's memory.

/** The name of the export that holds the address of the program's storage. */
const storageExport = (program) => `${program}_storage`;

/** Whether a compiled module exports the storage of the program. */
export function exportsStorage(module, program) {
  const name = storageExport(program);
  return WebAssembly.Module.exports(module).some((entry) => entry.name === name);
}

/** The address of the program's storage in an instance's exports, or null. */
export function storageAddress(exports, program) {
  return exports?.[storageExport(program)]?.value ?? null;
}

/** The first length bytes of the program's storage in an instance's memory, as they are there
 * (a view, which follows what the program writes), or null when it keeps no such storage (or
 * has no memory yet). */
export function storageBytes(exports, program, length) {
  const address = storageAddress(exports, program);
  if (address === null || !exports.memory) return null;
  return new Uint8Array(exports.memory.buffer, address, length);
}
