// Draws the raster site icons, the CLI logo and the 1 × 1 blank image into
// public/. Run by hand when the artwork changes (`node scripts/drawIcons.mjs`);
// the outputs are committed so that a build needs no image tooling.
//
// The shapes are simple enough to rasterise here: each pixel is supersampled
// on a 4 × 4 grid against a list of filled shapes in unit coordinates.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { crc32, deflateSync } from "node:zlib";

const PUBLIC = resolve(dirname(fileURLToPath(import.meta.url)), "../public");

const NAVY = [17, 23, 40, 255];
const BLUE = [141, 162, 251, 255];
const WHITE = [255, 255, 255, 255];
const CLEAR = [0, 0, 0, 0];

function roundedRect(x0, y0, x1, y1, r) {
  return (x, y) => {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const cx = Math.min(Math.max(x, x0 + r), x1 - r);
    const cy = Math.min(Math.max(y, y0 + r), y1 - r);
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
  };
}

function circle(cx, cy, r) {
  return (x, y) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

function segment(ax, ay, bx, by, width) {
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  return (x, y) => {
    const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / len2));
    return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2;
  };
}

// The product mark: four tiles on a rounded navy square, one of them lifted,
// the way a tessellation reads at 16 pixels.
function tesselMark({ background = NAVY, full = false } = {}) {
  const pad = full ? 0 : 0.04;
  const g = 0.06;
  const a = 0.22;
  const m = 0.5;
  const b = 0.78;
  return [
    [roundedRect(pad, pad, 1 - pad, 1 - pad, full ? 0 : 0.2), background],
    [roundedRect(a, a, m - g / 2, m - g / 2, 0.04), WHITE],
    [roundedRect(m + g / 2, a - 0.05, b, m - g / 2 - 0.05, 0.04), BLUE],
    [roundedRect(a, m + g / 2, m - g / 2, b, 0.04), BLUE],
    [roundedRect(m + g / 2, m + g / 2, b, b, 0.04), WHITE],
  ];
}

function cliLogo(background, ink) {
  return [
    [roundedRect(0.04, 0.04, 0.96, 0.96, 0.18), background],
    [segment(0.26, 0.32, 0.46, 0.5, 0.09), ink],
    [segment(0.46, 0.5, 0.26, 0.68, 0.09), ink],
    [roundedRect(0.52, 0.64, 0.76, 0.72, 0.02), ink],
  ];
}

// Three linked nodes: tools reached over a protocol.
function connectorIcon() {
  return [
    [roundedRect(0.04, 0.04, 0.96, 0.96, 0.2), NAVY],
    [segment(0.3, 0.66, 0.5, 0.32, 0.06), BLUE],
    [segment(0.5, 0.32, 0.7, 0.66, 0.06), BLUE],
    [segment(0.3, 0.66, 0.7, 0.66, 0.06), BLUE],
    [circle(0.5, 0.32, 0.1), WHITE],
    [circle(0.3, 0.66, 0.1), WHITE],
    [circle(0.7, 0.66, 0.1), WHITE],
  ];
}

function rasterise(shapes, size) {
  const n = 4;
  const pixels = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const x = (px + (sx + 0.5) / n) / size;
          const y = (py + (sy + 0.5) / n) / size;
          let colour = CLEAR;
          for (const [inside, fill] of shapes) if (inside(x, y)) colour = fill;
          const alpha = colour[3] / 255;
          sum[0] += colour[0] * alpha;
          sum[1] += colour[1] * alpha;
          sum[2] += colour[2] * alpha;
          sum[3] += alpha;
        }
      }
      const o = (py * size + px) * 4;
      const coverage = sum[3];
      // Colour channels are averaged premultiplied, then un-premultiplied, so
      // edges against transparency do not darken.
      pixels[o] = coverage ? Math.round(sum[0] / coverage) : 0;
      pixels[o + 1] = coverage ? Math.round(sum[1] / coverage) : 0;
      pixels[o + 2] = coverage ? Math.round(sum[2] / coverage) : 0;
      pixels[o + 3] = Math.round((coverage / (n * n)) * 255);
    }
  }
  return pixels;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

export function encodePng(pixels, width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; y++) {
    rows[y * (width * 4 + 1)] = 0; // no filter
    pixels.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// An ICO file may hold PNG images directly (supported since Windows Vista and
// by every browser).
function encodeIco(images) {
  const header = Buffer.alloc(6 + images.length * 16);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size, png }, i) => {
    const e = 6 + i * 16;
    header[e] = size >= 256 ? 0 : size;
    header[e + 1] = size >= 256 ? 0 : size;
    header.writeUInt16LE(1, e + 4); // colour planes
    header.writeUInt16LE(32, e + 6); // bits per pixel
    header.writeUInt32LE(png.length, e + 8);
    header.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([header, ...images.map((i) => i.png)]);
}

function png(shapes, size) {
  return encodePng(rasterise(shapes, size), size, size);
}

function write(relative, bytes) {
  const path = resolve(PUBLIC, relative);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
  console.log(`${relative} ${bytes.length} bytes`);
}

function main() {
  const mark = tesselMark();
  write("favicon-16x16.png", png(mark, 16));
  write("favicon-32x32.png", png(mark, 32));
  write("favicon.ico", encodeIco([16, 32, 48].map((size) => ({ size, png: png(mark, size) }))));
  // Touch icons are drawn edge to edge: the platform rounds the corners itself.
  write("apple-touch-icon.png", png(tesselMark({ full: true }), 180));
  write("android-chrome-192x192.png", png(mark, 192));
  write("android-chrome-512x512.png", png(mark, 512));
  write("logo.png", png(mark, 256));
  write("logo-70x70.png", png(mark, 70));
  write("mcp-icon.png", png(connectorIcon(), 128));
  write("agent-logos/cli-logo.png", png(cliLogo(NAVY, WHITE), 128));
  write("agent-logos/cli-logo-dark.png", png(cliLogo(WHITE, NAVY), 128));
  write("images/blank.png", encodePng(Buffer.alloc(4), 1, 1));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
