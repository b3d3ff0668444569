// The picture view under Node.js: the picture in words from its bytes, the pixel at a point,
// and the view following recorded runs (fixtures/): the picture at each wait and step, none for
// a program that keeps none, and the pixel asked for told again only when it changes.
//
//     node tests/web/page/picture_view.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  HEIGHT, PICTURE_BYTES, PictureView, WIDTH, offsetOf, pictureInWords, pixelAtPoint,
} from '../../../web/page/picture_view.js';
import { freshDocument } from './fake_dom.mjs';
import { fixture, runFor } from './fixtures.mjs';

function picture(paint = () => {}) {
  const bytes = new Uint8Array(PICTURE_BYTES);
  const view = new DataView(bytes.buffer);
  const set = (x, y, [red, green, blue]) => {
    view.setInt32(offsetOf(x, y), red, true);
    view.setInt32(offsetOf(x, y) + 4, green, true);
    view.setInt32(offsetOf(x, y) + 8, blue, true);
  };
  for (let x = 0; x < WIDTH; x += 1) for (let y = 0; y < HEIGHT; y += 1) set(x, y, [255, 255, 255]);
  paint(set);
  return bytes;
}

test('the picture in words, from its bytes', () => {
  const square = (set, left, top, side, colour) => {
    for (let x = left; x < left + side; x += 1) {
      for (let y = top; y < top + side; y += 1) set(x, y, colour);
    }
  };
  const cases = [
    ['all white', picture(), '720 by 240 pixels, all white.'],
    ['one square, x to the right and y down',
      picture((set) => square(set, 100, 60, 21, [128, 128, 128])),
      '720 by 240 pixels, white except a 21 by 21 square of red 128, green 128, blue 128, '
      + 'corners (100, 60) and (120, 80).'],
    ['a rectangle at the far corner', picture((set) => {
      set(718, 239, [1, 2, 3]);
      set(719, 239, [1, 2, 3]);
    }),
      '720 by 240 pixels, white except a 2 by 1 rectangle of red 1, green 2, blue 3, '
      + 'corners (718, 239) and (719, 239).'],
    ['scattered pixels of one colour', picture((set) => {
      set(0, 0, [0, 0, 0]);
      set(5, 7, [0, 0, 0]);
    }),
      '720 by 240 pixels, white except 2 pixels of red 0, green 0, blue 0 between corners '
      + '(0, 0) and (5, 7).'],
  ];
  for (const [name, bytes, words] of cases) assert.equal(pictureInWords(bytes), words, name);
  assert.equal(offsetOf(160, 120), 462240, 'x-major: (x × 240 + y) × 12');
});

test('the pixel at a point: inside the canvas\'s border and padding, at any scale', () => {
  // Content boxes: drawn 1:1 inside a 1 px border at (84, 9); twice the size inside 4 px of
  // border and 2 of padding; half the size, as on a phone.
  const oneToOne = { left: 85, top: 10, width: 720, height: 240 };
  const twice = { left: 26, top: 36, width: 1440, height: 480 };
  const half = { left: 17, top: 200.5, width: 360, height: 120 };
  const cases = [
    [oneToOne, 85 + 99, 10 + 59, { x: 99, y: 59 }],
    [oneToOne, 85 + 100, 10 + 60, { x: 100, y: 60 }],
    [oneToOne, 85 + 170.99, 10 + 130.99, { x: 170, y: 130 }],
    [oneToOne, 85, 10, { x: 0, y: 0 }],
    [oneToOne, 85 + 719.5, 10 + 239.5, { x: 719, y: 239 }],
    [oneToOne, 84, 10, null], // the border
    [oneToOne, 85 + 720, 10, null],
    [oneToOne, 85, 10 + 240, null],
    [twice, 26 + 2 * 120 + 1.9, 36 + 2 * 80 + 1.9, { x: 120, y: 80 }],
    [twice, 26 + 2 * 121, 36 + 2 * 81, { x: 121, y: 81 }],
    [twice, 25.5, 40, null], // the padding
    [half, 17 + 150 / 2, 200.5 + 110 / 2, { x: 150, y: 110 }],
    [half, 17 + 149.9 / 2, 200.5 + 109.9 / 2, { x: 149, y: 109 }],
  ];
  for (const [content, clientX, clientY, pixel] of cases) {
    assert.deepEqual(pixelAtPoint(clientX, clientY, content), pixel,
      `(${clientX}, ${clientY}) in ${JSON.stringify(content)}`);
  }
});

test('the pixel at every whole position across a row and down a column, drawn at any size',
  () => {
    // Where the content box starts, in sixtieths of a CSS pixel (Firefox places boxes in
    // sixtieths), and how many CSS pixels it spans. The pixel a whole position lies in is found
    // with integers alone: from the box's start, position × 60 − start sixtieths, times the
    // pixels, divided by the span's sixtieths.
    const boxes = [
      ['1:1 at a whole position', 85 * 60, 1],
      ['1:1 at a fraction of a pixel', 16 * 60 + 31, 1],
      ['one and a half times the size', 26 * 60, 3 / 2],
      ['two thirds of the size', 17 * 60, 2 / 3],
      ['twice the size', 200 * 60 + 30, 2],
    ];
    const expected = (position, start, span, count) => {
      const from = position * 60 - start;
      if (from < 0 || from >= span * 60) return null;
      const scaled = from * count;
      return (scaled - (scaled % (span * 60))) / (span * 60);
    };
    for (const [name, start, scale] of boxes) {
      const width = WIDTH * scale;
      const height = HEIGHT * scale;
      const content = { left: start / 60, top: start / 60, width, height };
      const first = Math.floor(start / 60) - 1;
      for (let at = first; at <= first + width + 2; at += 1) {
        const x = expected(at, start, width, WIDTH);
        const y = expected(at, start, height, HEIGHT);
        const inRow = x === null ? null : { x, y: 0 };
        assert.deepEqual(pixelAtPoint(at, content.top, content), inRow, `${name}: x at ${at}`);
        if (at > first + height + 2) continue;
        const inColumn = y === null ? null : { x: 0, y };
        assert.deepEqual(pixelAtPoint(content.left, at, content), inColumn, `${name}: y at ${at}`);
      }
    }
  });

test('the view follows runs: the picture at each wait and step, none for fraction_demo', () => {
  const document = freshDocument();
  const [section] = document.add(['section', {}, ['canvas'], ['p'], ['p'], ['div']]);
  const [canvas, description, readout, marker] = section.children;
  const drawn = [];
  canvas.getContext = () => ({
    createImageData: (width, height) => ({ data: new Uint8ClampedArray(width * height * 4) }),
    putImageData: (image) => drawn.push(image.data.slice(0, 4).join()),
    clearRect: () => drawn.push('cleared'),
  });
  globalThis.ResizeObserver = class { observe() {} };
  globalThis.getComputedStyle = () => ({});
  const view = new PictureView({ canvas, description, readout, marker });

  const recorded = fixture('picture_demo');
  const stepped = runFor(view, 'picture_demo', { stepped: true });
  stepped.play([['started']]);
  for (const state of recorded.steps) {
    stepped.step(state);
    assert.equal(section.hidden, false, `step ${state.steps}`);
    assert.equal(description.textContent, pictureInWords(state.picture), `step ${state.steps}`);
  }
  const end = recorded.steps.find(({ status }) => status === 'ended');
  stepped.step(end);
  assert.match(description.textContent, /^720 by 240 pixels, white except a \d+ by \d+ square/);
  assert.equal(readout.textContent, '', 'a pixel told unasked');
  view.point(0, 0);
  assert.match(readout.textContent, /^image\[0\]\[0\]: red 255, green 255, blue 255;/);
  // A picture in which the pixel asked for holds something else: it is told again.
  stepped.step(recorded.steps.at(-1));
  assert.match(readout.textContent, /^image\[0\]\[0\]: red 0, green 0, blue 0;/);

  // A run of the program that keeps no picture: none, at its waits and its end.
  const fraction = fixture('fraction_demo');
  runFor(view, 'fraction_demo').play(fraction.run);
  assert.equal(section.hidden, true);
  assert.equal(description.textContent, '');
  assert.equal(drawn.at(-1), 'cleared');
});
