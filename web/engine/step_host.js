// The WASI host of a run to a step (stepper.js): its input is given up front, and its clock
// stands still, so that a run with the same input is the same run. It never waits: a read with
// nothing left to read, or a wait for time alone, ends the run there.

import { InputRecords } from './input_records.js';
import { WasiHost } from './wasi.js';
import { EVENTTYPE, ERRNO } from './wasi_abi.js';

/** What ends a run where it stops: thrown through the program's frames, it leaves the memory
 * as it was there. status: 'step', 'budget' or 'waiting'; forInput: whether a wait is for
 * input (or for time alone). */
export class Stop {
  constructor(status, forInput = false) {
    this.status = status;
    this.forInput = forInput;
  }
}

/** A WASI host whose input is the records a terminal's reads take (lines, or keys; an empty one
 * is the end of input), given up front (engine/input_records.js). began(record) is told when a
 * read first takes from a record. */
export class StepHost extends WasiHost {
  constructor(name, records, output, began) {
    const input = new InputRecords(records, { began });
    super(name, input, output, { getRandomValues: (bytes) => bytes.fill(0) });
    this.time = 0n; // ns: the run's clock, which stands still, so that each run is the same
  }

  /** Ends the run at a wait: for input, or for time alone. */
  endAtWait(forInput) {
    throw new Stop('waiting', forInput);
  }

  fd_read(fd, ...rest) {
    // Nothing left to read: a terminal's read would wait for a line here.
    if (fd === 0 && this.input.available() === null) this.endAtWait(true);
    return super.fd_read(fd, ...rest);
  }

  fd_write(fd, ...rest) {
    this.fd = fd; // which of the two the output is, for the run's own record of each
    this.place = this.locate(); // where it was written out
    return super.fd_write(fd, ...rest);
  }

  pollUntilReady(wanted, events, eventsPointer) {
    // No clock is ever due by itself: the run's time stands still.
    const { ready } = this.readyAt(wanted, -Infinity);
    const clocks = wanted.filter(({ type }) => type === EVENTTYPE.CLOCK);
    if (ready.length === 0) {
      // Input is watched, and none is left: the time limit passes at once. A wait for time
      // alone would take its time in full, with no step in between: the run stops there.
      if (clocks.length === 0 || clocks.length === wanted.length) {
        this.endAtWait(clocks.length === 0);
      }
      ready.push(...clocks.map((wants) => ({ ...wants, error: ERRNO.SUCCESS })));
    }
    return this.answerPoll(ready, events, eventsPointer);
  }

  /** The imports of the program, its clock the run's own. */
  imports(outside) {
    const imports = super.imports(outside);
    imports.wasi_snapshot_preview1.clock_time_get = (id, precision, pointer) => {
      this.view().setBigUint64(pointer, this.time, true);
      return ERRNO.SUCCESS;
    };
    return imports;
  }
}
