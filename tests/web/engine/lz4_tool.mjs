// Debian's lz4, as the tests of the page's decoder use it: the frame it makes of some bytes,
// with their size recorded (which lz4 does only for a file, not for its standard input).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** The frame that the lz4 program at lz4 makes of content, with the given options. */
export function lz4Frame(lz4, content, options = []) {
  const folder = mkdtempSync(join(tmpdir(), 'lz4-frame-'));
  try {
    const file = join(folder, 'content');
    writeFileSync(file, content);
    return execFileSync(lz4, ['--content-size', ...options, '--quiet', '--stdout', file]);
  } finally {
    rmSync(folder, { recursive: true });
  }
}
