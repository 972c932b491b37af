import { test } from "node:test";
import assert from "node:assert/strict";
import {
  CLUSTER_COLOURS,
  FOCUS_RING,
  LARGEST_COLOUR,
  PALETTE,
  STATE_COLOURS,
} from "../page/grid-view.js";

// WCAG 2's relative luminance and contrast ratio of two sRGB colours.
function luminance(rgb) {
  const [r, g, b] = rgb.map((v) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

test("one of the focus ring's two colours stands out at 3 : 1 on every cell colour", () => {
  for (const colour of [...STATE_COLOURS, ...CLUSTER_COLOURS]) {
    const best = Math.max(...FOCUS_RING.map((ring) => contrast(ring, colour)));
    assert.ok(best >= 3, `${colour}: ${best.toFixed(2)}`);
  }
  // The single pink ring it replaces, on a full cell: the fault this guards against.
  assert.ok(contrast([232, 23, 93], STATE_COLOURS[2]) < 1.1);
});

// Machado, Oliveira and Fernandes, "A physiologically-based model for simulation of color vision
// deficiency" (IEEE TVCG 15, 1291, 2009): severity 1, on linear RGB.
const VISIONS = {
  normal: [
    [1, 0, 0],
    [0, 1, 0],
    [0, 0, 1],
  ],
  protanopia: [
    [0.152286, 1.052583, -0.204868],
    [0.114503, 0.786281, 0.099216],
    [-0.003882, -0.048116, 1.051998],
  ],
  deuteranopia: [
    [0.367322, 0.860646, -0.227968],
    [0.280085, 0.672501, 0.047413],
    [-0.01182, 0.04294, 0.968881],
  ],
  tritanopia: [
    [1.255528, -0.076749, -0.178779],
    [-0.078411, 0.930809, 0.147602],
    [0.004733, 0.691367, 0.3039],
  ],
};

// A colour as seen with a vision above, in CIELAB (D65).
function seen(rgb, matrix) {
  const linear = rgb.map((v) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  const [r, g, b] = matrix.map((row) =>
    Math.min(1, Math.max(0, row[0] * linear[0] + row[1] * linear[1] + row[2] * linear[2])),
  );
  const xyz = [
    (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047,
    0.2126729 * r + 0.7151522 * g + 0.072175 * b,
    (0.0193339 * r + 0.119192 * g + 0.9503041 * b) / 1.08883,
  ];
  const [fx, fy, fz] = xyz.map((t) =>
    t > 216 / 24389 ? Math.cbrt(t) : ((24389 / 27) * t) / 116 + 16 / 116,
  );
  return [116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)];
}

// The least CIE76 colour difference of two colours over the four visions.
const difference = (a, b) =>
  Math.min(
    ...Object.values(VISIONS).map((m) => {
      const [p, q] = [seen(a, m), seen(b, m)];
      return Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    }),
  );

const [CLOSED, OPEN, FULL, SPANNING] = STATE_COLOURS;

test("colours that mean something stay apart in every vision, colour-blind ones included", () => {
  // Pairs a reader must tell apart, and the least difference each needs (CIE76; 2.3 is the
  // smallest a reader notices, 10 or more is plain at a glance).
  const pairs = [
    // Plain cells: closed, open, full and spanning side by side.
    ...[
      [CLOSED, OPEN],
      [CLOSED, FULL],
      [CLOSED, SPANNING],
      [OPEN, FULL],
      [OPEN, SPANNING],
      [FULL, SPANNING],
    ].map(([a, b]) => [a, b, 30]),
    // Clusters: the spanning one, the largest, the closed cells and the ten others.
    [SPANNING, LARGEST_COLOUR, 30],
    [CLOSED, LARGEST_COLOUR, 30],
    ...PALETTE.flatMap((c) => [CLOSED, SPANNING, LARGEST_COLOUR].map((m) => [c, m, 30])),
    ...PALETTE.flatMap((a, i) => PALETTE.slice(i + 1).map((b) => [a, b, 20])),
  ];
  for (const [a, b, least] of pairs) {
    const d = difference(a, b);
    assert.ok(d >= least, `${a} and ${b}: ${d.toFixed(1)} in some vision`);
  }
  // What this guards against: the red and then the wine the largest cluster had, beside the
  // spanning orange, and two of the pastels the clusters had, beside each other.
  assert.ok(difference([214, 39, 40], SPANNING) < 30);
  assert.ok(difference([170, 51, 119], SPANNING) < 30);
  assert.ok(difference([141, 211, 199], [204, 235, 197]) < 20);
});
