import { test } from "node:test";
import assert from "node:assert/strict";
import { layoutForest } from "../page/forest-view.js";

test("a union that gives a tree a new root leaves the other trees where they were", () => {
  // Trees {0, 4} (root 4) and {2, 3} (root 3), and 1 alone; then 4 goes under 1, the new root.
  const before = layoutForest([4, 1, 3, 3, 4]).positions;
  const after = layoutForest([4, 1, 3, 3, 1]).positions;
  for (const element of [2, 3]) {
    assert.deepEqual(after[element], before[element], `element ${element}`);
  }
  assert.equal(after[0].x, before[0].x, "its own tree keeps its place too, one level deeper");
  // The trees stand in the order of their smallest elements: {0, 4} left of {2, 3}.
  assert.ok(before[4].x < before[3].x);
});
