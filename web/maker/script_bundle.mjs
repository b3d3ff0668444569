// How esbuild bundles the page's script: one minified script for the browsers the page serves.
// The bench bundles its page with the terminal alone the same way.
export const SCRIPT_BUNDLE = {
  bundle: true,
  format: 'iife',
  minify: true,
  target: ['chrome109', 'firefox115', 'safari16'],
};
