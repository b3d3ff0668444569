// The programs' own C++ files, as the page shows them: found from the line records of the
// module the page runs (llvm-dwarfdump --debug-line), never from a list kept by hand, put in
// the order a learner reads them, and highlighted by highlight.js when the page is made.
//
// The build maps the source folder to relative paths in the debug records, so the project's
// files are the relative ones; each program's are those in its folder.
import { readFileSync } from 'node:fs';
import { dirname, join, posix } from 'node:path';
import hljs from 'highlight.js/lib/core';
import cpp from 'highlight.js/lib/languages/cpp';
import { lineTables } from './line_tables.mjs';

hljs.registerLanguage('cpp', cpp);

/** The relative paths of the files that the line tables of `debugLine` (the text of
 * llvm-dwarfdump --debug-line) name. */
export function filesInLineTables(debugLine) {
  const files = new Set();
  for (const { paths } of lineTables(debugLine)) {
    for (const path of paths.values()) {
      if (!path.startsWith('/') && !path.startsWith('..')) files.add(path);
    }
  }
  return [...files].sort();
}

/** The project files that #include `path` reads, by their paths. */
function includes(path, text, known) {
  const found = [];
  for (const [, name] of text.matchAll(/^#include "([^"]+)"/gm)) {
    const included = posix.normalize(posix.join(dirname(path), name));
    const beside = posix.normalize(posix.join(path.split('/')[0], name));
    if (known.has(included)) found.push(included);
    else if (known.has(beside)) found.push(beside);
  }
  return found;
}

/**
 * A program's files in the order a learner reads them: its main first, then the files of its
 * folder, each after the files it includes and a header before its source, then the platform
 * files (in the folder's subfolders). texts: Map of path to text.
 */
export function readingOrder(paths, texts) {
  const known = new Set(paths);
  const isMain = (path) => /^[^/]+\/main\.cpp$/i.test(path);
  const depth = (path) => path.split('/').length;
  const stem = (path) => path.replace(/\.[^.]+$/, '');
  // How deep a file's own includes go: a file that includes nothing of the project comes first.
  const level = new Map();
  const levelOf = (path, seen = new Set()) => {
    if (level.has(path)) return level.get(path);
    if (seen.has(path)) return 0;
    seen.add(path);
    const below = includes(path, texts.get(path) ?? '', known).map((p) => levelOf(p, seen));
    const value = below.length ? Math.max(...below) + 1 : 0;
    level.set(path, value);
    return value;
  };
  // A source takes its header's level, so the two stay together.
  const rank = (path) => {
    const header = paths.find((p) => p !== path && stem(p) === stem(path) && p.endsWith('.h'));
    return header ? levelOf(header) : levelOf(path);
  };
  return [...paths].sort((a, b) => (isMain(b) - isMain(a))
    || (depth(a) - depth(b))
    || (rank(a) - rank(b))
    || stem(a).localeCompare(stem(b))
    || (b.endsWith('.h') - a.endsWith('.h')));
}

/** Text as HTML shows it. */
export const escape = (text) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;')
  .replaceAll('>', '&gt;');

/** The text highlighted as C++, one string of HTML per line: spans that cross a line break
 * (a comment of several lines) are closed at its end and opened again on the next line. */
export function highlightedLines(text) {
  const html = hljs.highlight(text.replace(/\n$/, ''), { language: 'cpp' }).value;
  const lines = [];
  let open = [];
  for (const line of html.split('\n')) {
    let shown = open.join('') + line;
    for (const [tag] of line.matchAll(/<span[^>]*>|<\/span>/g)) {
      if (tag === '</span>') open.pop();
      else open.push(tag);
    }
    shown += '</span>'.repeat(open.length);
    lines.push(shown);
  }
  return lines;
}

/** The markup of the source view: for each program, its files in reading order, each a list
 * of numbered lines. paths: the programs' own files (filesInLineTables). */
export function sourceMarkup(paths, root, programs) {
  return programs.map((program) => {
    const own = paths.filter((path) => path.startsWith(`${program}/`));
    const texts = new Map(own.map((path) => [path, readFileSync(join(root, path), 'utf8')]));
    const files = readingOrder(own, texts).map((path) => {
      const lines = highlightedLines(texts.get(path)).map((line, i) => (
        `<li id="${program}:${path}:${i + 1}" data-line="${i + 1}"><code>${line || ' '}</code></li>`
      ));
      return `<section class="source-file" data-path="${escape(path)}">`
        + `<h3>${escape(path)}</h3><ol class="hljs">${lines.join('')}</ol></section>`;
    });
    return `<div class="program-source" data-program="${program}" hidden>${files.join('')}</div>`;
  }).join('\n');
}
