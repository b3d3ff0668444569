// Which npm packages the page's script holds, from esbuild's list of its inputs: the page shows
// the licence of each, so none may be missed, wherever node_modules lies.
//
//     node tests/web/maker/bundled_packages.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bundledPackages } from '../../../web/maker/bundled_packages.mjs';

test('each package of the inputs once, wherever its node_modules is', () => {
  const cases = [
    ['the project\'s own node_modules, scoped names, several files of a package',
      ['web/page/main.js', 'node_modules/@xterm/xterm/lib/xterm.mjs',
        'node_modules/@xterm/addon-fit/lib/addon-fit.mjs', 'node_modules/@xterm/xterm/lib/b.mjs'],
      [{ name: '@xterm/addon-fit', dir: 'node_modules/@xterm/addon-fit' },
        { name: '@xterm/xterm', dir: 'node_modules/@xterm/xterm' }]],
    ['node_modules reached through a link, given by its real path',
      ['web/page/main.js', '../../work/main/node_modules/@xterm/xterm/lib/xterm.mjs'],
      [{ name: '@xterm/xterm', dir: '../../work/main/node_modules/@xterm/xterm' }]],
    ['a package nested in another, and a dot in a name',
      ['node_modules/a/index.js', 'node_modules/a/node_modules/b.js/lib/index.js'],
      [{ name: 'a', dir: 'node_modules/a' },
        { name: 'b.js', dir: 'node_modules/a/node_modules/b.js' }]],
    ['two copies of one package, both kept',
      ['node_modules/b/index.js', 'node_modules/a/node_modules/b/index.js'],
      [{ name: 'b', dir: 'node_modules/a/node_modules/b' }, { name: 'b', dir: 'node_modules/b' }]],
    ['only the page\'s own code', ['web/page/main.js', 'web/page/runner.js'], []],
  ];
  for (const [what, inputs, expected] of cases) {
    assert.deepEqual(bundledPackages(inputs, 'web'), expected, what);
  }
});

test('an input that is neither the page\'s own nor a package\'s stops the build', () => {
  for (const input of ['lib/helper.js', 'website/main.js', '../elsewhere/x.js']) {
    assert.throws(() => bundledPackages(['web/page/main.js', input], 'web'), new RegExp(input),
      input);
  }
});
