// picture_demo's picture, drawn from the program's memory: `image` is Pixel[720][240], x-major
// (the 240 pixels of a column lie next to each other), each pixel three 32-bit channels (red,
// green, blue), so pixel (x, y) is the 12 bytes at (x × 240 + y) × 12. The page copies those
// bytes out of the running program's memory whenever it waits, and after it ends.

export const WIDTH = 720;
export const HEIGHT = 240;
export const PIXEL_BYTES = 12;
export const PICTURE_BYTES = WIDTH * HEIGHT * PIXEL_BYTES;

/** Where pixel (x, y) lies in the picture: its first byte. */
export function offsetOf(x, y) {
  return (x * HEIGHT + y) * PIXEL_BYTES;
}

/** The channels of pixel (x, y) of the picture's bytes: { red, green, blue }. */
export function pixelAt(view, x, y) {
  const at = offsetOf(x, y);
  return {
    red: view.getInt32(at, true),
    green: view.getInt32(at + 4, true),
    blue: view.getInt32(at + 8, true),
  };
}

const colourName = ({ red, green, blue }) => `red ${red}, green ${green}, blue ${blue}`;

/** The channels of the picture's bytes, three 32-bit integers a pixel (the bytes' own, where
 * they are aligned for it, as a copy out of memory is), in the machine's byte order: the
 * little-endian order of WebAssembly's memory on every machine that browsers run on. */
function channelsOf(bytes) {
  const aligned = bytes.byteOffset % 4 === 0 ? bytes : bytes.slice();
  return new Int32Array(aligned.buffer, aligned.byteOffset, aligned.byteLength / 4);
}

/** The picture in words, from its bytes: its size, and each area of one colour other than
 * white, with its corners (a solid rectangle), or where its pixels lie. It runs at every step of
 * a stepped run: a colour is known by one number where its channels fit a byte each (as
 * every colour the program makes does), so that no pixel makes a string. */
export function pictureInWords(bytes) {
  const channels = channelsOf(bytes);
  const areas = new Map(); // colour -> { colour, left, top, right, bottom, count }
  let last = null; // the area of the pixel before: neighbours mostly share one
  let lastKey;
  for (let x = 0; x < WIDTH; x += 1) {
    for (let y = 0; y < HEIGHT; y += 1) {
      const at = (x * HEIGHT + y) * 3;
      const red = channels[at];
      const green = channels[at + 1];
      const blue = channels[at + 2];
      if (red === 255 && green === 255 && blue === 255) continue;
      const key = ((red | green | blue) & ~0xff) === 0
        ? (red << 16) | (green << 8) | blue
        : `${red},${green},${blue}`;
      let area = key === lastKey ? last : areas.get(key);
      if (!area) {
        area = { colour: { red, green, blue }, left: x, top: y, right: x, bottom: y, count: 0 };
        areas.set(key, area);
      }
      if (x < area.left) area.left = x;
      if (y < area.top) area.top = y;
      if (x > area.right) area.right = x;
      if (y > area.bottom) area.bottom = y;
      area.count += 1;
      last = area;
      lastKey = key;
    }
  }
  const parts = [...areas.values()].map((area) => {
    const width = area.right - area.left + 1;
    const height = area.bottom - area.top + 1;
    const corners = `corners (${area.left}, ${area.top}) and (${area.right}, ${area.bottom})`;
    if (area.count === width * height) {
      const shape = width === height ? 'square' : 'rectangle';
      return `a ${width} by ${height} ${shape} of ${colourName(area.colour)}, ${corners}`;
    }
    return `${area.count} pixels of ${colourName(area.colour)} between ${corners}`;
  });
  const size = `${WIDTH} by ${HEIGHT} pixels`;
  if (parts.length === 0) return `${size}, all white.`;
  return `${size}, white except ${parts.join('; and ')}.`;
}

/** Which of `count` pixels, side by side over `size` CSS pixels, lies at `from` CSS pixels
 * from their start (below 0 or from count on: none of them). A point on the edge between two
 * pixels is in the second, as a pixel spans from its edge up to the next one. The distance is
 * multiplied before it is divided, so that a whole position on an edge (49 of 720 at 1:1) is
 * exactly that edge: divided first, 49 / 720 × 720 is 48.99999999999999, the pixel before it.
 * A box placed at a fraction of a pixel (Firefox places them in sixtieths, Chromium in
 * sixty-fourths; a zoomed pointer is at a fraction too) leaves a rounding error many orders
 * below a millionth of a pixel: a point that near an edge is on it. */
function pixelAlong(from, size, count) {
  const at = (from * count) / size;
  const edge = Math.round(at);
  return Math.abs(at - edge) < 1e-6 ? edge : Math.floor(at);
}

/** The pixel at a point of the viewport (clientX, clientY), given where the picture's pixels
 * lie in it: the canvas's content box, { left, top, width, height } (inside its border and
 * padding, which hold no pixels). Null outside the pixels. */
export function pixelAtPoint(clientX, clientY, content) {
  const x = pixelAlong(clientX - content.left, content.width, WIDTH);
  const y = pixelAlong(clientY - content.top, content.height, HEIGHT);
  if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return null;
  return { x, y };
}

/** The canvas's content box in the viewport: its box less its border and padding. */
function contentBox(canvas) {
  const box = canvas.getBoundingClientRect();
  const style = getComputedStyle(canvas);
  const inset = (side) => (parseFloat(style[`border${side}Width`]) || 0)
    + (parseFloat(style[`padding${side}`]) || 0);
  const left = inset('Left');
  const top = inset('Top');
  return {
    left: box.left + left,
    top: box.top + top,
    width: box.width - left - inset('Right'),
    height: box.height - top - inset('Bottom'),
  };
}

/** The picture on a canvas, with a readout of the pixel pointed at (a pointer over it, a tap)
 * or reached by the arrow keys (Shift: ten at a time), and a marker around that pixel. The
 * section that holds the canvas shows only while there is a picture: a program that keeps none
 * (fraction_demo) leaves no empty box. The marker is an element over the canvas: the canvas
 * holds only the picture's own pixels. The readout is a live region: it changes when a pixel is
 * asked for, and when a new picture changes what the pixel asked for holds, never of itself. */
export class PictureView {
  constructor({ canvas, description, readout, marker }) {
    this.canvas = canvas;
    this.description = description;
    this.readout = readout;
    this.marker = marker;
    this.section = canvas.closest('section');
    this.bytes = null;
    this.context = null;
    this.cursor = { x: 0, y: 0 };
    this.asked = false; // whether a pixel was pointed at or reached by a key
    canvas.width = WIDTH;
    canvas.height = HEIGHT;
    const pointed = (event) => {
      const at = pixelAtPoint(event.clientX, event.clientY, contentBox(canvas));
      // A pointer that moves within a pixel asks for nothing new; a tap asks again.
      const same = at && this.asked && at.x === this.cursor.x && at.y === this.cursor.y;
      if (at && !(same && event.type === 'pointermove')) this.point(at.x, at.y);
    };
    canvas.addEventListener('pointermove', pointed);
    canvas.addEventListener('pointerdown', pointed);
    canvas.addEventListener('keydown', (event) => {
      const step = event.shiftKey ? 10 : 1;
      const moves = {
        ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step],
      };
      const move = moves[event.key];
      if (!move) return;
      event.preventDefault();
      this.point(this.cursor.x + move[0], this.cursor.y + move[1]);
    });
    // The marker is shown while the picture has focus, and once a pixel was asked for.
    canvas.addEventListener('focus', () => this.placeMarker());
    canvas.addEventListener('blur', () => this.placeMarker());
    new ResizeObserver(() => this.placeMarker()).observe(canvas);
  }

  /** Follows a run (session.js): where its program keeps its picture in storage that its
   * module exports, shows the picture at each wait, and as the run ends; otherwise none. */
  activate(run) {
    const follow = () => this.show(run.hasStorage ? run.storage(PICTURE_BYTES) : null);
    run.onWaiting(follow);
    run.onEnded(follow);
  }

  /** Shows the picture of these bytes (PICTURE_BYTES of them), or none. */
  show(bytes) {
    this.bytes = bytes;
    this.section.hidden = !bytes;
    if (!bytes) {
      // A canvas never drawn on is clear already, and its context costs a few milliseconds
      // of the page's start.
      this.context?.clearRect(0, 0, WIDTH, HEIGHT);
      this.description.textContent = '';
      this.readout.textContent = '';
      this.placeMarker();
      return;
    }
    this.context ??= this.canvas.getContext('2d');
    const channels = channelsOf(bytes);
    // One image for every picture: a stepped run shows one at each step.
    this.image ??= this.context.createImageData(WIDTH, HEIGHT);
    const drawn = this.image;
    const { data } = drawn; // clamps each channel to 0..255, as a colour's are
    for (let x = 0; x < WIDTH; x += 1) {
      for (let y = 0; y < HEIGHT; y += 1) {
        const from = (x * HEIGHT + y) * 3;
        const to = (y * WIDTH + x) * 4;
        data[to] = channels[from];
        data[to + 1] = channels[from + 1];
        data[to + 2] = channels[from + 2];
        data[to + 3] = 255;
      }
    }
    this.context.putImageData(drawn, 0, 0);
    const description = pictureInWords(bytes);
    if (this.description.textContent !== description) this.description.textContent = description;
    // What the pixel asked for holds now; the same words are not said again.
    const told = this.asked ? this.told() : '';
    if (this.readout.textContent !== told) this.readout.textContent = told;
    this.placeMarker();
  }

  /** Asks for pixel (x, y), or the nearest one of the picture: the readout tells it. */
  point(x, y) {
    this.cursor = {
      x: Math.min(Math.max(x, 0), WIDTH - 1),
      y: Math.min(Math.max(y, 0), HEIGHT - 1),
    };
    this.asked = true;
    this.placeMarker();
    if (this.bytes) this.readout.textContent = this.told();
  }

  /** The readout of the pixel asked for. */
  told() {
    const view = new DataView(this.bytes.buffer, this.bytes.byteOffset, this.bytes.byteLength);
    const { x: at, y: down } = this.cursor;
    const { red, green, blue } = pixelAt(view, at, down);
    const first = offsetOf(at, down);
    return `image[${at}][${down}]: red ${red}, green ${green}, blue ${blue};`
      + ` bytes ${first} to ${first + PIXEL_BYTES - 1} of the picture`
      + ` ((${at} × ${HEIGHT} + ${down}) × ${PIXEL_BYTES})`;
  }

  /** Puts the marker around the pixel asked for, where the canvas now lies in its frame. */
  placeMarker() {
    const shown = Boolean(this.bytes)
      && (this.asked || document.activeElement === this.canvas);
    this.marker.hidden = !shown;
    if (!shown) return;
    const content = contentBox(this.canvas);
    const frame = this.marker.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
    const width = content.width / WIDTH;
    const height = content.height / HEIGHT;
    Object.assign(this.marker.style, {
      left: `${content.left - frame.left + this.cursor.x * width}px`,
      top: `${content.top - frame.top + this.cursor.y * height}px`,
      width: `${width}px`,
      height: `${height}px`,
    });
  }
}
