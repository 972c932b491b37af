import { test } from "node:test";
import assert from "node:assert/strict";
import { CLUSTER_COLOURS, FOCUS_RING, LARGEST_COLOUR, STATE_COLOURS } from "../page/grid-view.js";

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

// A colour as a deuteranope sees it: Machado, Oliveira and Fernandes (IEEE TVCG 15, 1291, 2009),
// severity 1, on linear RGB.
function deuteranopia(rgb) {
  const m = [
    [0.367322, 0.860646, -0.227968],
    [0.280085, 0.672501, 0.047413],
    [-0.01182, 0.04294, 0.968881],
  ];
  const linear = rgb.map((v) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return m.map((row) => {
    const c = Math.min(
      1,
      Math.max(0, row[0] * linear[0] + row[1] * linear[1] + row[2] * linear[2]),
    );
    return 255 * (c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055);
  });
}

test("the cell states and the largest cluster stay apart for a deuteranope", () => {
  const colours = [...STATE_COLOURS, LARGEST_COLOUR];
  for (let i = 0; i < colours.length; i += 1) {
    for (let j = i + 1; j < colours.length; j += 1) {
      const distance = Math.hypot(
        ...deuteranopia(colours[i]).map((v, k) => v - deuteranopia(colours[j])[k]),
      );
      assert.ok(distance >= 90, `${colours[i]} and ${colours[j]}: ${distance.toFixed(1)}`);
    }
  }
  // The red the largest cluster had, beside the spanning orange: the fault this guards against.
  const red = deuteranopia([214, 39, 40]);
  assert.ok(Math.hypot(...red.map((v, k) => v - deuteranopia(STATE_COLOURS[3])[k])) < 90);
});
