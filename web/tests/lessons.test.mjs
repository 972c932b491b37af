// The lessons: links that read back as written, refusals of bad ones, and the built-in
// lessons' notes checked against what the variants do on their steps.
import { test } from "node:test";
import assert from "node:assert/strict";
import { BUILT_IN, checkLesson, encodeLesson, readLesson } from "../page/lessons.js";
import { parseVariant, replay } from "../page/union-find-variants.js";

test("a lesson's link reads back as written, and a bad one is refused with a reason", () => {
  const lesson = {
    title: "Ties",
    steps: [
      { n: 3, variant: "qu+size", compare: "", cells: [4, 3], note: "Größe — ≤ 1 ✓" },
      {
        n: 64,
        variant: "qf",
        compare: "qu+halving",
        cells: [4095, 0],
        note: "",
        compression: true,
      },
    ],
  };
  assert.deepEqual(readLesson(`~${encodeLesson(lesson)}`), checkLesson(lesson));
  const bad = [
    ["~" + encodeLesson(lesson).slice(0, 20), /could not be read/],
    ["no-such-lesson", /not one the page knows/],
    ["~" + encodeLesson({ ...lesson, steps: [{ ...lesson.steps[0], n: 65 }] }), /from 1 to 64/],
    ["~" + encodeLesson({ ...lesson, steps: [{ ...lesson.steps[0], cells: [9] }] }), /grid's/],
    ["~" + encodeLesson({ ...lesson, steps: [{ ...lesson.steps[0], cells: [1, 1] }] }), /once/],
    [
      "~" + encodeLesson({ ...lesson, steps: [{ ...lesson.steps[0], variant: "qf+halving" }] }),
      /variant/,
    ],
    ["~" + encodeLesson({ ...lesson, steps: [] }), /at least one step/],
  ];
  for (const [text, reason] of bad) {
    assert.match(readLesson(text).error ?? "", reason, text);
  }
});

// The two variants of a built-in lesson's step, after its openings.
function stepGrids(name, index) {
  const step = readLesson(name).steps[index];
  return [step.variant, step.compare].map((code) => replay(step.n, parseVariant(code), step.cells));
}
const depth = (uf, element) => {
  let steps = 0;
  for (let at = element; uf.parent[at] !== at; at = uf.parent[at]) steps += 1;
  return steps;
};

test("the built-in lessons show what their notes say", () => {
  for (const name of Object.keys(BUILT_IN)) {
    assert.equal(readLesson(name).error, undefined, name);
  }
  let [quickFind, quickUnion] = stepGrids("quick-find-vs-quick-union", 0);
  assert.deepEqual([quickFind.uf.cost, quickUnion.uf.cost], [144, 0]);
  [quickFind, quickUnion] = stepGrids("quick-find-vs-quick-union", 3);
  assert.deepEqual([quickFind.uf.height(), quickUnion.uf.height()], [1, 2]);
  [quickFind, quickUnion] = stepGrids("quick-find-vs-quick-union", 4);
  assert.deepEqual([quickFind.uf.cost, quickUnion.uf.cost], [216, 7]);
  assert.ok(quickFind.percolates && quickUnion.percolates);

  const [plain, bySize] = stepGrids("union-by-size", 2);
  assert.deepEqual([plain.uf.height(), bySize.uf.height()], [4, 1]);

  const cell31 = 3 * 8 + 1;
  let [without, compressed] = stepGrids("path-compression-and-backwash", 0);
  assert.deepEqual([depth(without.uf, cell31), depth(compressed.uf, cell31)], [4, 4]);
  [without, compressed] = stepGrids("path-compression-and-backwash", 1);
  assert.deepEqual([depth(without.uf, cell31), depth(compressed.uf, cell31)], [4, 1]);
  assert.deepEqual([without.uf.height(), compressed.uf.height()], [4, 2]);
  [without] = stepGrids("path-compression-and-backwash", 2);
  assert.ok(without.percolates);
  // Backwash: (7, 7) shares T's root, though none of its neighbours is open.
  const corner = 63;
  assert.equal(without.uf.rootOf(corner), without.uf.rootOf(without.top));
  assert.deepEqual(
    [55, 62].map((cell) => without.isOpen[cell]),
    [0, 0],
  );
});
