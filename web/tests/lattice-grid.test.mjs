// The grid panel's other lattices and models against percolation-stats: the same trial opens the
// same elements, so the count at its first span or wrap is the command's, and the picture's
// clusters are the sweep's.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadModule, native } from "./support.mjs";

const module = await loadModule();

function settle(grid) {
  while (!grid.work(1000)) {
    // each call returns at its deadline
  }
}

// Steps one element at a time until the first span or wrap; the count then.
function countAtFirst(grid) {
  while (grid.percolatedAt() === 0 && grid.step() >= 0) {
    // the order goes on
  }
  return grid.percolatedAt();
}

const CASES = [];
for (const lattice of ["square", "triangular", "honeycomb", "cubic"]) {
  for (const model of ["site", "bond"]) {
    for (const boundary of ["open", "periodic"]) {
      CASES.push({ lattice, model, boundary, n: lattice === "cubic" ? 5 : 10 });
    }
  }
}

test("each lattice, model and boundary first spans or wraps at the command's counts", () => {
  const trials = 4;
  for (const { lattice, model, boundary, n } of CASES) {
    const args = [String(n), String(trials), "--seed", "31", "--json", "--counts"];
    args.push("--lattice", lattice, "--model", model, "--boundary", boundary);
    const expected = JSON.parse(native("percolation-stats", args)).counts;
    const got = [];
    for (let trial = 0; trial < trials; trial += 1) {
      const grid = new module.PageLattice(lattice, model, boundary, n, "31", String(trial));
      got.push(countAtFirst(grid));
      grid.delete();
    }
    assert.deepEqual(got, expected, `${lattice} ${model} ${boundary}`);
  }
});

test("advance and the prefix replay open what stepping opens, up and down", () => {
  const grid = new module.PageLattice("triangular", "bond", "periodic", 12, "7", "3");
  const other = new module.PageLattice("triangular", "bond", "periodic", 12, "7", "3");
  const at = countAtFirst(other);
  assert.equal(grid.advance(1e9, grid.elements(), 1000, true), at);
  assert.equal(grid.percolatedAt(), at);
  settle(grid);
  settle(other);
  assert.deepEqual(Array.from(grid.states(true)), Array.from(other.states(true)));
  // Down to fewer, then up again: the same picture as the same count stepped.
  assert.ok(grid.showPrefix(at - 10));
  settle(grid);
  assert.equal(grid.openElements(), at - 10);
  assert.equal(grid.percolatedAt(), 0);
  grid.showPrefix(at);
  settle(grid);
  assert.equal(grid.percolatedAt(), at);
  assert.deepEqual(Array.from(grid.states(false)), Array.from(other.states(false)));
  assert.equal(grid.showPrefix(grid.elements() + 1), false);
  // A Step during the replay is one more of the order once it is done.
  grid.showPrefix(5);
  assert.ok(grid.step() >= 0);
  settle(grid);
  assert.equal(grid.openElements(), 6);
  grid.delete();
  other.delete();
});

test("openings by hand: the order passes over them, and an address's replay is the same", () => {
  // 3 x 3 square bonds on open boundaries: 12 bonds; element 2 * 2 + 0, right of (0, 2), leaves
  // the grid.
  const grid = new module.PageLattice("square", "bond", "open", 3, "4", "0");
  assert.equal(grid.openByHand(4), false, "a bond the lattice lacks");
  assert.equal(grid.openByHand(0), true);
  assert.equal(grid.openByHand(0), false, "open already");
  let steps = 0;
  while (grid.step() >= 0) steps += 1;
  assert.equal(steps, 11);
  assert.equal(grid.openElements(), 12);
  grid.delete();
  // The first 5 of the order, one by hand, then the order on to 8 of its own.
  const stepped = new module.PageLattice("triangular", "site", "periodic", 6, "4", "1");
  for (let k = 0; k < 5; k += 1) stepped.step();
  const chosen = [...Array(36).keys()].find((site) => stepped.openByHand(site));
  while (stepped.orderOpened() < 8) stepped.step();
  const restored = new module.PageLattice("triangular", "site", "periodic", 6, "4", "1");
  restored.showPrefix(5);
  assert.equal(restored.openByHand(chosen), true, "waits for the replay");
  restored.stepTo(8);
  settle(stepped);
  settle(restored);
  assert.deepEqual(Array.from(restored.handOpenings(), Number), [chosen]);
  assert.equal(restored.prefixLength(), 5);
  assert.equal(restored.openElements(), 9);
  assert.deepEqual(Array.from(restored.states(true)), Array.from(stepped.states(true)));
  // The slider's prefix closes what was opened by hand.
  restored.showPrefix(5);
  settle(restored);
  assert.deepEqual([restored.openElements(), restored.handOpenings().length], [5, 0]);
  stepped.delete();
  restored.delete();
});

test("the picture's bytes: sites, bonds, lacking bonds and the figures", () => {
  // A 2 x 2 honeycomb with every bond open: the brick wall lacks (0, 1)-(1, 1) and, on open
  // boundaries, every bond leaving the grid.
  const grid = new module.PageLattice("honeycomb", "bond", "open", 2, "1", "0");
  assert.equal(grid.elements(), 3);
  grid.showPrefix(3);
  settle(grid);
  const bytes = Array.from(grid.states(false));
  const at = (row, col) => bytes[row * 4 + col];
  assert.equal(at(0, 0), 3, "one cluster spans top to bottom");
  assert.equal(at(0, 1), 3, "bond (0,0)-(0,1) open");
  assert.equal(at(1, 0), 3, "bond (0,0)-(1,0) open");
  assert.equal(at(1, 2), 15, "the brick wall lacks (0,1)-(1,1)");
  assert.equal(at(0, 3), 15, "no bond leaves the grid");
  assert.equal(at(1, 1), 15, "the square's corner is empty");
  assert.deepEqual([grid.groups(), grid.largest(), grid.spanning()], [1, 4, 1]);
  grid.delete();
  // Cubic sites: a layer at a time, the corner byte the bond to the next layer.
  const cube = new module.PageLattice("cubic", "site", "open", 2, "1", "0");
  cube.showPrefix(8);
  settle(cube);
  assert.equal(cube.layers(), 2);
  assert.equal(cube.states(false)[5], 3, "layer 0 joins layer 1");
  cube.setLayer(1);
  settle(cube);
  assert.equal(cube.states(false)[5], 15, "nothing beyond the last layer");
  cube.delete();
});

test("a lattice the grid panel cannot draw is refused with the reason", () => {
  const refusals = [
    [["hexagonal", "site", "open", 8], /the lattice/],
    [["square", "wire", "open", 8], /the model/],
    [["square", "site", "twisted", 8], /the boundary/],
    [["honeycomb", "site", "periodic", 7], /honeycomb torus/],
    [["cubic", "site", "open", 65], /at most 64/],
    [["square", "bond", "open", 1025], /at most 1024/],
    [["square", "bond", "open", 2.5], /whole number/],
  ];
  for (const [[lattice, model, boundary, n], reason] of refusals) {
    assert.throws(() => new module.PageLattice(lattice, model, boundary, n, "1", "0"), reason);
  }
});
