// At build time: the npm packages whose files esbuild put into the page's script, found from the
// bundle's list of inputs, so that the page can show each one's licence.
//
// An input names its package after the last node_modules folder in its path: the project's own
// node_modules, one nested inside a package, or one reached through a symbolic link (esbuild
// gives the real path, relative to its working folder). An input that is in no package must be
// the page's own; anything else stops the build rather than leave a licence out.

const PACKAGE_FILE = /^(.*node_modules\/((?:@[^/]+\/)?[^/]+))\//;

/**
 * The packages of the bundle's inputs (paths relative to the working folder, with "/"), each
 * folder once, as { name, dir }, sorted by name and folder; `own` is the folder of the page's
 * own code.
 */
export function bundledPackages(inputs, own) {
  const packages = new Map();
  for (const input of inputs) {
    const [, dir, name] = input.match(PACKAGE_FILE) ?? [];
    if (name) {
      packages.set(dir, name);
    } else if (!input.startsWith(`${own}/`)) {
      throw new Error(`${input} is in the page's script but neither its own nor in an npm package`);
    }
  }
  const order = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  return [...packages].map(([dir, name]) => ({ name, dir }))
    .sort((a, b) => order(a.name, b.name) || order(a.dir, b.dir));
}
