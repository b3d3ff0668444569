// The browsers' least versions for the page's tests: which version strings, as each driver
// reports them, are too old, and the one line that says so.
//
//     node tests/web/browser/browser_versions.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { LEAST_VERSIONS, tooOld } from './browsers.mjs';

test('a browser older than the least version is named with both versions', () => {
  const cases = [
    // engine, version as the driver reports it, too old
    ['firefox', '140.12.0', true], // Debian 12's firefox-esr without the security suite
    ['firefox', '143.0.4', true],
    ['firefox', '144', false],
    ['firefox', '153.9.0esr', false],
    ['chromium', '108.0.5359.124', true],
    ['chromium', '156.0.8078.149', false],
    ['webkit', '2.36.9', true],
    ['webkit', '2.38', false],
    ['webkit', '2.50.6', false],
  ];
  for (const [engine, version, old] of cases) {
    const line = tooOld(engine, version);
    assert.equal(line !== null, old, `${engine} ${version}`);
    if (old) {
      const { name, least } = LEAST_VERSIONS[engine];
      assert.ok(line.startsWith(`${name} ${version} is older than ${least}`), line);
      assert.ok(!line.includes('\n'), 'one line');
    }
  }
});
