// The page's teaching variants against the console's UnionFind (compiled into the page's
// module) where they coincide, and against hand-worked trees where they do not.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadModule, native, randomSource } from "./support.mjs";
import { costGrowth } from "../page/cost-growth.js";
import {
  TeachingUnionFind,
  describeEntry,
  parseVariant,
  replay,
  variantCode,
} from "../page/union-find-variants.js";

const module = await loadModule();

// The console's grid after the same openings, asked after each whether it percolates.
function consoleGrid(n, compression, cells) {
  const grid = new module.PageGrid(n, compression, "1", "0");
  for (const cell of cells) grid.open(Math.floor(cell / n), cell % n);
  grid.work(1e9);
  const result = { parents: Array.from(grid.parents()), cost: grid.compareCount() };
  grid.delete();
  return result;
}

test("where a variant is the console's, its parents and cost are the console's", () => {
  const cases = [
    { code: "qu", compression: false },
    { code: "qu+size+compression", compression: true },
  ];
  for (const { code, compression } of cases) {
    for (const [n, seed] of [
      [1, 1],
      [2, 2],
      [5, 3],
      [8, 4],
      [20, 5],
    ]) {
      const random = randomSource(seed);
      const cells = [];
      const seen = new Set();
      // Every cell in a random order, compared after each stage of the filling.
      while (cells.length < n * n) {
        const cell = Math.floor(random(n * n));
        if (!seen.has(cell)) {
          seen.add(cell);
          cells.push(cell);
        }
      }
      for (const upTo of [0, Math.ceil(n * n * 0.3), Math.ceil(n * n * 0.6), n * n]) {
        const opened = cells.slice(0, upTo);
        const mine = replay(n, parseVariant(code), opened);
        const theirs = consoleGrid(n, compression, opened);
        const where = `${code}, n = ${n}, ${upTo} open`;
        assert.deepEqual(Array.from(mine.uf.parent), theirs.parents, where);
        assert.equal(mine.uf.cost, theirs.cost, where);
      }
    }
  }
});

test("the variants that are not the console's, on hand-worked sets", () => {
  // Elements 0..5: union(1, 0), union(2, 1), union(3, 2), union(4, 3) make a chain 0 → 1 → ... → 4
  // in quick-union (the second term's root under the first's); a find from 0 then walks 4 steps.
  const chain = (variant) => {
    const uf = new TeachingUnionFind(6, variant);
    for (let i = 1; i <= 4; i += 1) uf.union(i, i - 1);
    return uf;
  };
  const cases = [
    // variant, parents after find(0), cost of that find
    ["qu", [1, 2, 3, 4, 4, 5], 4],
    ["qu+compression", [4, 4, 4, 4, 4, 5], 8],
    // Halving: 0 to its grandparent 2, then 2 to its grandparent 4: two relinks, four steps.
    ["qu+halving", [2, 2, 4, 4, 4, 5], 6],
  ];
  for (const [code, parents, cost] of cases) {
    const uf = chain(parseVariant(code));
    const before = uf.cost;
    assert.equal(uf.find(0), 4, code);
    assert.deepEqual(Array.from(uf.parent), parents, code);
    assert.equal(uf.cost - before, cost, code);
  }
  // By size the chain cannot grow: each new element goes under the one root.
  assert.equal(chain(parseVariant("qu+size")).height(), 1);
  // Quick-find relabels: every entry compared, the second term's set takes the first's id.
  const quickFind = new TeachingUnionFind(6, parseVariant("qf"));
  const entry = quickFind.union(0, 1, true);
  quickFind.union(2, 0);
  assert.deepEqual(Array.from(quickFind.parent), [2, 2, 2, 3, 4, 5]);
  assert.equal(quickFind.cost, 12);
  assert.equal(entry.relabelled, 1);
  // By size, the smaller set is relabelled whichever term it is.
  const smaller = new TeachingUnionFind(6, parseVariant("qf+size"));
  smaller.union(0, 1);
  smaller.union(2, 0);
  assert.deepEqual(Array.from(smaller.parent), [0, 0, 0, 3, 4, 5]);
});

test("a union's log line says which root goes under which and why, ties included", () => {
  const n = 5;
  // (2, 0) and (2, 2) open, then (2, 1) between them: its first union joins it to (2, 0)
  // (sizes 1 and 1, a tie), its second joins the pair to (2, 2).
  const line = (code) =>
    replay(n, parseVariant(code), [10, 12, 11])
      .log.filter((entry) => entry.op === "union" && entry.at === 3)
      .map((entry) => describeEntry(entry, n));
  assert.deepEqual(line("qu+size"), [
    "union(10, 11): roots 10 (size 1) and 11 (size 1): 11 goes under 10, as equal sizes (1): the tie rule puts the second term's root under the first's",
    "union(12, 11): roots 12 (size 1) and 10 (size 2): 12 goes under 10, as the smaller set (1 < 2) goes under the larger",
  ]);
  assert.match(line("qu")[1], /10 goes under 12, as the second term's root goes under the first's/);
  // Quick-find's find looks its id up; its union says what the relabelling cost.
  const quickFind = replay(n, parseVariant("qf"), [10, 12, 11]).log.filter(
    (entry) => entry.at === 3,
  );
  assert.deepEqual(
    quickFind
      .filter((entry) => entry.op !== "open")
      .slice(0, 3)
      .map((entry) => describeEntry(entry, n)),
    [
      "find(11): id[11] is 11; cost 0",
      "find(10): id[10] is 10; cost 0",
      "union(10, 11): roots 10 (size 1) and 11 (size 1): 11 goes under 10, as the second term's root goes under the first's: sizes are not compared; 1 of the 27 entries compared relabelled",
    ],
  );
});

test("variant codes read back as written, and others are refused", () => {
  for (const code of ["qf", "qf+size", "qu", "qu+size", "qu+compression", "qu+size+halving"]) {
    assert.equal(variantCode(parseVariant(code)), code);
  }
  for (const bad of [
    "",
    "qx",
    "qf+compression",
    "qu+compression+halving",
    "qu+size+size",
    "qu+fast",
  ]) {
    assert.equal(parseVariant(bad), null, bad);
  }
});

test("the cost-growth experiment of the console's variants gives the console's --cost figures", () => {
  const orderOf = function* (n) {
    const grid = new module.PageGrid(n, false, "592746", "0");
    try {
      for (let cell = grid.step(); cell >= 0; cell = grid.step()) yield cell;
    } finally {
      grid.delete();
    }
  };
  const rows = [];
  const variants = ["qu", "qu+size+compression"].map(parseVariant);
  const run = costGrowth(variants, orderOf, { deadline: Infinity }, rows, [8, 16, 32]);
  while (!run.next().done);
  const { series } = JSON.parse(
    native("percolation-stats", ["--cost", "--max-n", "32", "1", "--seed", "592746", "--json"]),
  );
  series.forEach(({ sizes }, k) => {
    sizes.forEach((size, i) => {
      assert.equal(rows[i].n, size.n);
      assert.ok(
        Math.abs(rows[i].series[k].costPerCell - size.cost_per_cell) < 1e-12,
        `${k} ${size.n}`,
      );
      assert.equal(rows[i].series[k].height, size.longest_path);
    });
  });
});
