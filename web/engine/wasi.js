// The WASI (preview 1) host that runs a program in the page: standard input and output are the
// page's terminal, there are no files, arguments or environment, and the clocks are the
// browser's. The two calls that wait, fd_read (for input) and poll_oneoff (for input or a
// time), truly wait: they return a promise, and nothing of the program runs until the terminal
// has input or the time has come.
//
// Where the engine has JavaScript Promise Integration (WebAssembly.Suspending: Chromium,
// Firefox), the program is suspended on the promise. Elsewhere (WebKit) the run ends at the
// wait, and once the promise settles the program is run again from its start, the calls it had
// made answered as before, to where it waited (replay.js). run() takes whichever the browser
// supports. The ABI's records are read and written by wasi_abi.js.
//
// Standard output is buffered in the program: a write may put out bytes that entered the stream
// earlier, at another line. The page's module tells the host which bytes enter stdout, and from
// where (page.stdout_put, from the program's fwrite); each write is split into pieces by the
// line that put them in.

import { instantiate } from './program_module.js';
import { runReplaying } from './replay.js';
import { samePlace } from './locator.js';
import {
  ERRNO, EVENTTYPE, FILETYPE_CHARACTER_DEVICE, RIGHTS, iovecs, subscription, writeEvent,
  writeFdstat,
} from './wasi_abi.js';

const { SUCCESS, BADF, INVAL, SPIPE } = ERRNO;

/** The program ended by itself with this exit status. */
export class ProgramExit extends Error {
  constructor(status) {
    super(`exit status ${status}`);
    this.status = status;
  }
}

/** The program was stopped from outside (Ctrl-C, the Stop button). */
export class ProgramStopped extends Error {}

/** The names of the calls that wait: they return a promise when the program must wait. */
const CALLS_THAT_WAIT = new Set(['fd_read', 'poll_oneoff']);

/**
 * Whether this browser suspends WebAssembly on promises itself (JSPI).
 */
export function hasPromiseIntegration() {
  return typeof WebAssembly.Suspending === 'function'
    && typeof WebAssembly.promising === 'function';
}

/**
 * The host of one run of a program.
 *
 * input: { read(max) -> Uint8Array (empty: end of input) | null (nothing yet),
 *          available() -> { bytes, end } | null,
 *          onInput(listener) -> function that removes the listener }
 * output: (bytes, pieces) => void, for each write to standard output or standard error: its
 *   bytes (a Uint8Array), and those bytes in order as pieces { bytes, put, out, lineEnded }:
 *   put is where in the program the piece entered the stream, out where it was written out
 *   (the same place, unless the stream's buffer held it), each where known; lineEnded whether
 *   the write ends a line.
 * random: { getRandomValues(Uint8Array) }, the program's random bytes: the browser's Web Crypto
 *   (Node.js 18, which has none global in ES modules, passes node:crypto's webcrypto)
 */
export class WasiHost {
  constructor(name, input, output, random = globalThis.crypto) {
    this.name = name;
    this.input = input;
    this.output = output;
    this.random = random;
    this.memory = null;
    this.exports = null; // the instance's, once it runs
    this.waiting = null; // called whenever the program starts to wait
    this.locate = null; // where the program is when it calls the host: () => its place
    this.place = null; // where it was at its latest call
    this.located = true; // whether its place is noted for the call it is in
    this.stopWaiting = null; // rejects the current wait, if the program waits
    this.stopped = false;
    this.entered = []; // bytes in stdout's buffer: { bytes, put, at: how many went out already }
  }

  view() {
    return new DataView(this.memory.buffer);
  }

  bytes(pointer, length) {
    return new Uint8Array(this.memory.buffer, pointer, length);
  }

  /** Ends the program at its next wait, or at once if it waits now. */
  stop() {
    this.stopped = true;
    if (this.stopWaiting) this.stopWaiting(new ProgramStopped());
  }

  /** A promise of input or of the deadline (ms, performance.now()), rejected if stopped. */
  wait(deadline) {
    if (this.stopped) return Promise.reject(new ProgramStopped());
    const waiting = new Promise((resolve, reject) => {
      let timer = null;
      let stopListening = null;
      // However the wait ends, it leaves nothing behind: no timer, no listener that would keep
      // this run (and its memory) reachable from the terminal.
      const finish = (error) => {
        if (this.stopWaiting !== finish) return; // settled already
        clearTimeout(timer);
        stopListening();
        this.stopWaiting = null;
        if (error) reject(error);
        else resolve();
      };
      this.stopWaiting = finish;
      stopListening = this.input.onInput(() => finish());
      if (deadline !== null) {
        timer = setTimeout(() => finish(), Math.max(0, deadline - performance.now()));
      }
    });
    if (!this.located) {
      this.place = this.locate ? this.locate() : null;
      this.located = true;
    }
    // Told once the wait listens, so that input given then (a link's) ends it.
    this.waiting?.();
    return waiting;
  }

  fd_read(fd, iovs, iovsLength, readPointer) {
    if (fd !== 0) return BADF;
    const buffers = iovecs(this.view(), iovs, iovsLength);
    const taken = this.input.read(buffers.reduce((room, { length }) => room + length, 0));
    if (taken === null) {
      return this.wait(null).then(() => this.fd_read(fd, iovs, iovsLength, readPointer));
    }
    let at = 0;
    for (const { buffer, length } of buffers) {
      const part = Math.min(length, taken.length - at);
      this.bytes(buffer, part).set(taken.subarray(at, at + part));
      at += part;
    }
    this.view().setUint32(readPointer, taken.length, true);
    return SUCCESS;
  }

  fd_write(fd, iovs, iovsLength, writtenPointer) {
    if (fd !== 1 && fd !== 2) return BADF;
    const buffers = iovecs(this.view(), iovs, iovsLength);
    const bytes = new Uint8Array(buffers.reduce((sum, { length }) => sum + length, 0));
    let written = 0;
    for (const { buffer, length } of buffers) {
      bytes.set(this.bytes(buffer, length), written);
      written += length;
    }
    if (written > 0) {
      this.output(bytes, this.piecesOf(bytes, fd === 1 ? this.entered : [], this.place));
    }
    this.view().setUint32(writtenPointer, written, true);
    return SUCCESS;
  }

  /** Bytes enter standard output's buffer (from the program's fwrite): where they came from. */
  stdout_put(pointer, length) {
    if (length === 0) return;
    this.entered.push({ bytes: this.bytes(pointer, length).slice(), put: this.locate?.() ?? null,
      at: 0 });
  }

  /** A write's bytes as pieces by where they entered the stream, taken from entered in order;
   * bytes that do not follow it (written otherwise than by fwrite) come from where the write
   * is, and what entered before them is forgotten. Neighbouring pieces from one place are one. */
  piecesOf(bytes, entered, out) {
    const pieces = [];
    const add = (from, to, put) => {
      const last = pieces[pieces.length - 1];
      if (last && samePlace(last.put, put)) last.end = to;
      else pieces.push({ start: from, end: to, put });
    };
    let at = 0;
    while (at < bytes.length && entered.length > 0) {
      const next = entered[0];
      const length = Math.min(next.bytes.length - next.at, bytes.length - at);
      if (!bytes.subarray(at, at + length).every((byte, i) => byte === next.bytes[next.at + i])) {
        entered.length = 0;
        break;
      }
      add(at, at + length, next.put);
      at += length;
      next.at += length;
      if (next.at === next.bytes.length) entered.shift();
    }
    if (at < bytes.length) add(at, bytes.length, out);
    const lineEnded = bytes[bytes.length - 1] === 0x0a;
    return pieces.map(({ start, end, put }) => ({
      bytes: bytes.subarray(start, end), put, out, lineEnded,
    }));
  }

  poll_oneoff(subscriptions, events, count, eventsPointer) {
    // Nothing to wait for would be a wait without end.
    if (count === 0) return INVAL;
    // Each subscription once, with its clock's time as a due time of performance.now().
    const view = this.view();
    const now = performance.now();
    const wanted = [];
    for (let i = 0; i < count; i += 1) {
      const wants = subscription(view, subscriptions, i);
      if (wants.type === EVENTTYPE.CLOCK) {
        const timeout = Number(wants.timeout) / 1e6;
        const due = wants.absolute ? timeout - clockNow(wants.id) + now : now + timeout;
        wanted.push({ userdata: wants.userdata, type: wants.type, due });
      } else if (wants.type === EVENTTYPE.FD_READ) {
        wanted.push(wants);
      } else {
        return INVAL;
      }
    }
    return this.pollUntilReady(wanted, events, eventsPointer);
  }

  /** Of the subscriptions, those ready at the time now (input that is there, a descriptor that
   * is not standard input, a clock due), and the earliest due time of the others, or null. */
  readyAt(wanted, now) {
    const ready = [];
    let deadline = null;
    for (const wants of wanted) {
      if (wants.type === EVENTTYPE.CLOCK) {
        if (wants.due <= now) ready.push({ ...wants, error: SUCCESS });
        else deadline = deadline === null ? wants.due : Math.min(deadline, wants.due);
      } else if (wants.fd !== 0) {
        ready.push({ ...wants, error: BADF });
      } else {
        const waiting = this.input.available();
        if (waiting !== null) ready.push({ ...wants, error: SUCCESS, ...waiting });
      }
    }
    return { ready, deadline };
  }

  /** Answers a poll with its ready events. */
  answerPoll(ready, events, eventsPointer) {
    const view = this.view();
    ready.forEach((event, i) => writeEvent(view, events, i, event));
    view.setUint32(eventsPointer, ready.length, true);
    return SUCCESS;
  }

  pollUntilReady(wanted, events, eventsPointer) {
    const { ready, deadline } = this.readyAt(wanted, performance.now());
    if (ready.length === 0) {
      return this.wait(deadline).then(() => this.pollUntilReady(wanted, events, eventsPointer));
    }
    return this.answerPoll(ready, events, eventsPointer);
  }

  /** A call from the program: notes where it comes from, while the program's stack is there. */
  called(call) {
    this.place = this.locate ? this.locate() : null;
    return call();
  }

  /** A call from the program that may wait: notes where it comes from only if it does. Reading
   * the stack takes time in proportion to its text, and Firefox names each frame by the page's
   * address, a link's input and all: read at each of the many reads that a long link answers
   * at once, it would make the link's time grow with the square of its length. */
  mayWait(call) {
    this.located = false;
    return call();
  }

  /** The program's exports: its memory, and what the page reads from it. */
  useExports(exports) {
    this.memory = exports.memory;
    this.exports = exports;
  }

  /** The imports of the program. outside(name, fn) wraps each call that reaches outside it
   * (input and output, the clocks, randomness); of those, the calls that wait
   * (CALLS_THAT_WAIT) may return a promise. */
  imports(outside) {
    const sizes = (countPointer, sizePointer, strings) => {
      const view = this.view();
      view.setUint32(countPointer, strings.length, true);
      view.setUint32(sizePointer, strings.reduce((n, s) => n + s.length + 1, 0), true);
      return SUCCESS;
    };
    const fill = (pointers, buffer, strings) => {
      const view = this.view();
      strings.forEach((string, i) => {
        view.setUint32(pointers + i * 4, buffer, true);
        const bytes = new TextEncoder().encode(`${string}\0`);
        this.bytes(buffer, bytes.length).set(bytes);
        buffer += bytes.length;
      });
      return SUCCESS;
    };
    const standard = (fd) => fd >= 0 && fd <= 2;
    return {
      wasi_snapshot_preview1: {
        args_sizes_get: (count, size) => sizes(count, size, [this.name]),
        args_get: (pointers, buffer) => fill(pointers, buffer, [this.name]),
        environ_sizes_get: (count, size) => sizes(count, size, []),
        environ_get: (pointers, buffer) => fill(pointers, buffer, []),
        clock_res_get: (id, pointer) => {
          this.view().setBigUint64(pointer, 1000n, true);
          return SUCCESS;
        },
        clock_time_get: outside('clock_time_get', (id, precision, pointer) => {
          this.view().setBigUint64(pointer, BigInt(Math.round(clockNow(id) * 1e6)), true);
          return SUCCESS;
        }),
        fd_fdstat_get: (fd, pointer) => {
          if (!standard(fd)) return BADF;
          // A terminal: a character device that cannot seek.
          const rights = (fd === 0 ? RIGHTS.FD_READ : RIGHTS.FD_WRITE) | RIGHTS.POLL_FD_READWRITE;
          writeFdstat(this.view(), pointer, FILETYPE_CHARACTER_DEVICE, rights);
          return SUCCESS;
        },
        fd_fdstat_set_flags: (fd) => (standard(fd) ? SUCCESS : BADF),
        fd_prestat_get: () => BADF,
        fd_prestat_dir_name: () => BADF,
        fd_close: (fd) => (standard(fd) ? SUCCESS : BADF),
        fd_seek: (fd) => (standard(fd) ? SPIPE : BADF),
        fd_write: outside('fd_write', (...args) => this.called(() => this.fd_write(...args))),
        fd_read: outside('fd_read', (...args) => this.mayWait(() => this.fd_read(...args))),
        poll_oneoff: outside('poll_oneoff',
          (...args) => this.mayWait(() => this.poll_oneoff(...args))),
        proc_exit: (status) => {
          throw new ProgramExit(status);
        },
        random_get: outside('random_get', (pointer, length) => {
          // The browser fills at most 64 KiB in one call.
          for (let at = 0; at < length; at += RANDOM_BYTES_AT_ONCE) {
            this.random.getRandomValues(this.bytes(pointer + at,
              Math.min(RANDOM_BYTES_AT_ONCE, length - at)));
          }
          return SUCCESS;
        }),
        sched_yield: () => SUCCESS,
      },
      page: {
        stdout_put: outside('stdout_put', (...args) => this.stdout_put(...args)),
      },
    };
  }
}

/** The most bytes getRandomValues() fills in one call. */
const RANDOM_BYTES_AT_ONCE = 65536;

/** The time of a WASI clock in milliseconds: 0 is the real time, the others monotonic. */
function clockNow(id) {
  return id === 0 ? Date.now() : performance.now();
}

/**
 * Runs the program to its end. Resolves with its exit status; rejects with ProgramStopped when
 * it was stopped, or with the error that broke it.
 */
export async function run(host, module) {
  try {
    if (hasPromiseIntegration()) {
      const suspending = (name, fn) => (CALLS_THAT_WAIT.has(name)
        ? new WebAssembly.Suspending(fn) : fn);
      const instance = await instantiate(module, host.imports(suspending));
      host.useExports(instance.exports);
      await WebAssembly.promising(instance.exports._start)();
    } else {
      await runReplaying(module, (outside) => host.imports(outside),
        (exports) => host.useExports(exports));
    }
    return 0;
  } catch (error) {
    if (error instanceof ProgramExit) return error.status;
    throw error;
  }
}
