// The source files the page shows, under Node.js: found from line records, put in reading order
// and highlighted line by line.
//
//     node tests/web/maker/source_files.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  filesInLineTables, highlightedLines, readingOrder,
} from '../../../web/maker/source_files.mjs';

test('the files the line records name; the project\'s are the relative ones', () => {
  const records = `debug_line[0x00000000]
include_directories[  1] = "picture_demo"
include_directories[  2] = "/usr/include/wasm32-wasi/c++/v1"
file_names[  1]:
           name: "main.cpp"
      dir_index: 1
file_names[  2]:
           name: "string"
      dir_index: 2
debug_line[0x00000100]
include_directories[  1] = "picture_demo/wasi"
file_names[  1]:
           name: "key_wait.cpp"
      dir_index: 1
file_names[  2]:
           name: "../platform.h"
      dir_index: 1
`;
  assert.deepEqual(filesInLineTables(records),
    ['picture_demo/main.cpp', 'picture_demo/platform.h', 'picture_demo/wasi/key_wait.cpp']);
});

test('reading order: main, then each file after what it includes, platform files last', () => {
  const texts = new Map([
    ['p/main.cpp', '#include "picture.h"\n#include "platform.h"\n'],
    ['p/picture.h', '#include "pixel.h"\n'],
    ['p/picture.cpp', '#include "picture.h"\n'],
    ['p/pixel.h', ''],
    ['p/pixel.cpp', '#include "pixel.h"\n'],
    ['p/platform.h', ''],
    ['p/wasi/key_wait.cpp', '#include "platform.h"\n'],
  ]);
  assert.deepEqual(readingOrder([...texts.keys()].reverse(), texts), ['p/main.cpp', 'p/pixel.h',
    'p/pixel.cpp', 'p/platform.h', 'p/picture.h', 'p/picture.cpp', 'p/wasi/key_wait.cpp']);
});

test('highlighted line by line: a comment of several lines stays one on each line', () => {
  assert.deepEqual(highlightedLines('/* a\n b */ int x;\n'), [
    '<span class="hljs-comment">/* a</span>',
    '<span class="hljs-comment"> b */</span> <span class="hljs-type">int</span> x;',
  ]);
  assert.deepEqual(highlightedLines('a < b && c\n'), ['a &lt; b &amp;&amp; c']);
});
