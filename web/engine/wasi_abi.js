// The WASI preview 1 ABI as the host meets it: error numbers, flags, and the layout of the
// records a program passes in its memory (all little-endian, 32-bit pointers). Nothing else in
// the page knows an offset.

export const ERRNO = { SUCCESS: 0, BADF: 8, INVAL: 28, SPIPE: 70 };

export const FILETYPE_CHARACTER_DEVICE = 2;
export const RIGHTS = { FD_READ: 1n << 1n, FD_WRITE: 1n << 6n, POLL_FD_READWRITE: 1n << 27n };

export const EVENTTYPE = { CLOCK: 0, FD_READ: 1 };
export const EVENTRWFLAGS_HANGUP = 1;
export const SUBCLOCKFLAGS_ABSTIME = 1;

/** The buffers of an iovec array (ciovec too): { buffer, length } each, 8 bytes a record. */
export function iovecs(view, pointer, count) {
  return Array.from({ length: count }, (_, i) => ({
    buffer: view.getUint32(pointer + i * 8, true),
    length: view.getUint32(pointer + i * 8 + 4, true),
  }));
}

const SUBSCRIPTION_SIZE = 48;
const EVENT_SIZE = 32;

/** A subscription of poll_oneoff: { userdata, type, and for a clock: id, timeout (ns),
 * absolute; for a descriptor: fd }. */
export function subscription(view, pointer, i) {
  const at = pointer + i * SUBSCRIPTION_SIZE;
  const userdata = view.getBigUint64(at, true);
  const type = view.getUint8(at + 8);
  if (type === EVENTTYPE.CLOCK) {
    return {
      userdata,
      type,
      id: view.getUint32(at + 16, true),
      timeout: view.getBigUint64(at + 24, true),
      absolute: (view.getUint16(at + 40, true) & SUBCLOCKFLAGS_ABSTIME) !== 0,
    };
  }
  return { userdata, type, fd: view.getUint32(at + 16, true) };
}

/** Writes the i-th event of poll_oneoff: { userdata, error, type, bytes, end }. */
export function writeEvent(view, pointer, i, event) {
  const at = pointer + i * EVENT_SIZE;
  view.setBigUint64(at, event.userdata, true);
  view.setUint16(at + 8, event.error, true);
  view.setUint8(at + 10, event.type);
  view.setBigUint64(at + 16, BigInt(event.bytes ?? 0), true);
  view.setUint16(at + 24, event.end ? EVENTRWFLAGS_HANGUP : 0, true);
}

/** Where a call writes its answer in the program's memory, from its arguments, for each call
 * that answers from outside the program: [pointer, length] pairs, valid where the call
 * succeeded (a failed call writes nothing). */
export const ANSWER_REGIONS = {
  fd_read: (view, fd, iovs, count, readPointer) => [
    ...iovecs(view, iovs, count).map(({ buffer, length }) => [buffer, length]),
    [readPointer, 4],
  ],
  fd_write: (view, fd, iovs, count, writtenPointer) => [[writtenPointer, 4]],
  poll_oneoff: (view, subscriptions, events, count, eventsPointer) => [
    [events, count * EVENT_SIZE],
    [eventsPointer, 4],
  ],
  clock_time_get: (view, id, precision, pointer) => [[pointer, 8]],
  random_get: (view, pointer, length) => [[pointer, length]],
};

/** Writes an fdstat record: the file type, no flags, and the rights. */
export function writeFdstat(view, pointer, filetype, rights) {
  view.setUint8(pointer, filetype);
  view.setUint16(pointer + 2, 0, true);
  view.setBigUint64(pointer + 8, rights, true);
  view.setBigUint64(pointer + 16, 0n, true);
}
