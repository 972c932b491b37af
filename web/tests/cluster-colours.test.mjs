// The clusters' colours as the module makes them: neighbouring clusters never alike, a
// cluster's colour kept as it grows, the picture made in slices equal to the one made at once.
import { before, test } from "node:test";
import assert from "node:assert/strict";
import { loadModule } from "./support.mjs";

let module;
before(async () => {
  module = await loadModule();
});

const [CLOSED, SPANNING, LARGEST, FIRST, PALETTE] = [0, 3, 4, 5, 10];

// The clusters of the open cells (side neighbours), found here by a flood fill: a label a cell,
// -1 for closed.
function clustersOf(open, n) {
  const label = new Int32Array(n * n).fill(-1);
  let count = 0;
  for (let start = 0; start < n * n; start += 1) {
    if (!open[start] || label[start] >= 0) continue;
    const stack = [start];
    label[start] = count;
    while (stack.length > 0) {
      const cell = stack.pop();
      const [row, col] = [Math.floor(cell / n), cell % n];
      for (const [r, c] of [
        [row - 1, col],
        [row + 1, col],
        [row, col - 1],
        [row, col + 1],
      ]) {
        const next = r * n + c;
        if (r >= 0 && r < n && c >= 0 && c < n && open[next] && label[next] < 0) {
          label[next] = count;
          stack.push(next);
        }
      }
    }
    count += 1;
  }
  return label;
}

// Every pair of cells of different clusters at most two rows and two columns apart that share
// a colour (the spanning clusters share theirs by meaning).
function sharedColours(bytes, label, n) {
  const shared = [];
  for (let cell = 0; cell < n * n; cell += 1) {
    if (label[cell] < 0) continue;
    const [row, col] = [Math.floor(cell / n), cell % n];
    for (let r = row; r <= Math.min(n - 1, row + 2); r += 1) {
      for (let c = Math.max(0, col - 2); c <= Math.min(n - 1, col + 2); c += 1) {
        const other = r * n + c;
        if (other > cell && label[other] >= 0 && label[other] !== label[cell]) {
          if (bytes[other] === bytes[cell] && bytes[cell] !== SPANNING) {
            shared.push([cell, other]);
          }
        }
      }
    }
  }
  return shared;
}

function picture(grid) {
  const open = Array.from(grid.states(false), (b) => b !== CLOSED);
  return { open, bytes: Array.from(grid.states(true)) };
}

test("neighbouring clusters never share a colour; a cluster is one colour", () => {
  for (const [n, p, trial] of [
    [64, 0.3, "0"],
    [64, 0.45, "1"],
    [64, 0.55, "2"],
    [64, 0.5927, "3"],
    [64, 0.7, "4"],
    [160, 0.5, "5"],
  ]) {
    const grid = new module.PageGrid(n, false, "592746", trial);
    try {
      grid.showPrefix(Math.ceil(p * n * n));
      while (!grid.work(1000));
      const { open, bytes } = picture(grid);
      const label = clustersOf(open, n);
      const colourOf = new Map();
      for (let cell = 0; cell < n * n; cell += 1) {
        if (label[cell] < 0) {
          assert.equal(bytes[cell], CLOSED);
          continue;
        }
        assert.ok(bytes[cell] >= SPANNING && bytes[cell] < FIRST + PALETTE, `byte ${bytes[cell]}`);
        if (!colourOf.has(label[cell])) colourOf.set(label[cell], bytes[cell]);
        assert.equal(bytes[cell], colourOf.get(label[cell]), `${n} at ${p}: cell ${cell}`);
      }
      assert.deepEqual(sharedColours(bytes, label, n).slice(0, 3), [], `${n} at ${p}`);
      assert.equal(grid.clusterConflicts(), 0);
    } finally {
      grid.delete();
    }
  }
});

test("corners touching, or one closed cell between, make neighbours", () => {
  // Four single cells: (0, 0) and (1, 1) touch corners, (1, 1) and (1, 3) have one closed cell
  // between, (1, 3) and (3, 3) too; (3, 0) is three columns from (3, 3), no neighbour of it.
  // A colour by the root alone gave some of them the same colour.
  for (let seed = 0; seed < 20; seed += 1) {
    const grid = new module.PageGrid(6, false, String(seed), "0");
    try {
      for (const [row, col] of [
        [0, 0],
        [1, 1],
        [1, 3],
        [3, 3],
        [3, 0],
        [5, 5],
        [5, 4],
      ]) {
        grid.open(row, col);
      }
      const { bytes } = picture(grid);
      const at = (row, col) => bytes[row * 6 + col];
      assert.equal(at(5, 5), LARGEST);
      for (const [a, b] of [
        [at(0, 0), at(1, 1)],
        [at(1, 1), at(1, 3)],
        [at(1, 3), at(3, 3)],
      ]) {
        assert.notEqual(a, b, `seed ${seed}`);
      }
    } finally {
      grid.delete();
    }
  }
});

test("a cluster keeps its colour as it absorbs smaller ones", () => {
  const n = 96;
  const grid = new module.PageGrid(n, false, "592746", "7");
  try {
    let before = null;
    let kept = 0;
    let grown = 0;
    for (let k = Math.round(0.3 * n * n); k <= Math.round(0.58 * n * n); k += 40) {
      grid.showPrefix(k);
      while (!grid.work(1000));
      const now = picture(grid);
      const label = clustersOf(now.open, n);
      if (before) {
        // A cluster now that holds a cluster of before, with a palette colour both times: the
        // largest cluster of before in it.
        const largestOld = new Map();
        const oldLabel = clustersOf(before.open, n);
        const oldSize = new Map();
        for (const l of oldLabel) if (l >= 0) oldSize.set(l, (oldSize.get(l) ?? 0) + 1);
        for (let cell = 0; cell < n * n; cell += 1) {
          const l = oldLabel[cell];
          if (l < 0 || before.bytes[cell] < FIRST || now.bytes[cell] < FIRST) continue;
          const best = largestOld.get(label[cell]);
          if (!best || oldSize.get(l) > oldSize.get(best.l)) {
            largestOld.set(label[cell], { l, cell });
          }
        }
        for (const { cell } of largestOld.values()) {
          grown += 1;
          kept += before.bytes[cell] === now.bytes[cell] ? 1 : 0;
        }
      }
      before = now;
    }
    // Where a neighbour that grew in has the colour, one of them must change.
    assert.ok(kept >= 0.9 * grown, `${kept} of ${grown} kept their colour`);
  } finally {
    grid.delete();
  }
});

test("made in slices, the picture is the one made at once, and follows later openings", () => {
  const n = 256;
  const make = () => {
    const grid = new module.PageGrid(n, false, "592746", "0");
    grid.showPrefix(Math.ceil(0.55 * n * n));
    while (!grid.work(1000));
    return grid;
  };
  const [sliced, whole] = [make(), make()];
  try {
    let slices = 1;
    while (!sliced.clusterWork(0)) slices += 1;
    assert.ok(slices > 3, `${slices} slices`);
    assert.deepEqual(Array.from(sliced.clusterStates()), Array.from(whole.states(true)));
    // An opening after it: the picture is not current until made again.
    sliced.step();
    whole.step();
    assert.equal(sliced.clusterWork(0), false);
    while (!sliced.clusterWork(5));
    assert.deepEqual(Array.from(sliced.clusterStates()), Array.from(whole.states(true)));
  } finally {
    sliced.delete();
    whole.delete();
  }
});
