import { test } from "node:test";
import assert from "node:assert/strict";
import { CLUSTER_COLOURS, FOCUS_RING, STATE_COLOURS } from "../page/grid-view.js";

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
