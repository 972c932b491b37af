// The WebAssembly build against the native library on the same operations.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { spawnSync } from "node:child_process";
import { loadModule, native, nativeFolder, randomSource } from "./support.mjs";

const module = await loadModule();

// Lets the console grid catch up with the openings, as the page's frames do.
function settle(grid) {
  while (!grid.work(1000)) {
    // each call returns at its deadline
  }
}

function figures(grid) {
  settle(grid);
  const full = Array.from(grid.states(false), (state) => (state >= 2 ? "1" : "0")).join("");
  return {
    open: grid.openSites(),
    groups: grid.groups(),
    largest: grid.largestGroup(),
    longest: grid.longestPath(),
    compare: grid.compareCount(),
    access: grid.accessCount(),
    percolates: grid.percolates(),
    full,
    parents: Array.from(grid.parents()),
  };
}

// A random mix of openings (some outside the grid, some repeated) and random-order steps.
function operations(n, count, random) {
  const ops = [];
  for (let k = 0; k < count; k += 1) {
    if (random(3) < 1) {
      ops.push(["step"]);
    } else {
      ops.push(["open", Math.floor(random(n + 2)) - 1, Math.floor(random(n + 2)) - 1]);
    }
  }
  return ops;
}

test("openings and steps give the native figures after every operation", () => {
  const random = randomSource(20261221);
  for (const n of [1, 2, 3, 5, 8, 13]) {
    for (const compression of [false, true]) {
      const seed = String(1000 + n);
      const trial = String(n % 4);
      const ops = operations(n, 3 * n * n, random);
      const input = [
        `grid ${n} ${compression ? 1 : 0} ${seed} ${trial}`,
        ...ops.map((op) => op.join(" ")),
      ];
      const expected = native("tests/grid_reference", [], `${input.join("\n")}\n`)
        .trim()
        .split("\n")
        .map((line) => JSON.parse(line));

      const grid = new module.PageGrid(n, compression, seed, trial);
      try {
        assert.deepEqual(figures(grid), expected[0], `new ${n} x ${n} grid`);
        ops.forEach((op, k) => {
          if (op[0] === "step") {
            grid.step();
          } else {
            grid.open(op[1], op[2]);
          }
          assert.deepEqual(
            figures(grid),
            expected[k + 1],
            `${n} x ${n}, compression ${compression}, after ${op.join(" ")} (operation ${k})`,
          );
        });
      } finally {
        grid.delete();
      }
    }
  }
});

test("switching compression replays the openings on a grid built with the new setting", () => {
  const n = 6;
  const grid = new module.PageGrid(n, false, "5", "2");
  try {
    const opened = [];
    for (let k = 0; k < 14; k += 1) {
      const cell = grid.step();
      opened.push(`open ${Math.floor(cell / n)} ${cell % n}`);
    }
    grid.open(3, 3);
    if (!opened.includes("open 3 3")) {
      opened.push("open 3 3");
    }
    grid.setCompression(true);
    const expected = native("tests/grid_reference", [], `grid ${n} 1 5 2\n${opened.join("\n")}\n`)
      .trim()
      .split("\n")
      .map((line) => JSON.parse(line))
      .at(-1);
    assert.equal(grid.compression(), true);
    assert.deepEqual(figures(grid), expected);
  } finally {
    grid.delete();
  }
});

test("advance opens random-order cells up to a count or a target, and stops when all are open", () => {
  const grid = new module.PageGrid(4, false, "9", "0");
  try {
    assert.equal(grid.advance(3, 16, 1000, false), 3);
    assert.equal(grid.advance(100, 5, 1000, false), 2, "up to the target");
    assert.equal(grid.openSites(), 5);
    assert.equal(grid.advance(100, 3, 1000, false), 0, "already past the target");
    assert.equal(grid.advance(100, 100, 1000, false), 11, "no more cells than the grid has");
    assert.equal(grid.step(), -1);
    assert.ok(grid.percolates());
    settle(grid);
    assert.ok(grid.figuresReady());
  } finally {
    grid.delete();
  }
});

test("bad arguments are answered, not passed on", () => {
  const grid = new module.PageGrid(0, false, "1", "0"); // sides below 1 become 1
  try {
    assert.equal(grid.size(), 1);
    assert.equal(grid.showPrefix(-1), false);
    assert.equal(grid.showPrefix(2), false);
    assert.equal(grid.advance(-5, 1, 10, false), 0);
    assert.equal(grid.advance(5, 1, Number.NaN, false), 0);
    assert.equal(grid.cellState(0, 1), 0);
    assert.equal(grid.cellState(-1, 0), 0);
    assert.equal(grid.open(0, 1), false);
    assert.equal(grid.openSites(), 0);
  } finally {
    grid.delete();
  }
});

test("a prefix of the order, shown up and down, is the grid after that many steps", () => {
  const n = 20;
  const { counts } = JSON.parse(
    native("percolation-stats", [String(n), "4", "--seed", "77", "--json", "--counts"]),
  );
  for (const compression of [false, true]) {
    for (const [trial, count] of counts.entries()) {
      const grid = new module.PageGrid(n, compression, "77", String(trial));
      try {
        grid.open(0, 0); // undone by the prefix
        for (const k of [n * n, count - 1, count, 3, count + 7, 0, count]) {
          grid.showPrefix(k);
          const reference = new module.PageGrid(n, compression, "77", String(trial));
          try {
            for (let s = 0; s < k; s += 1) {
              reference.step();
            }
            const label = `trial ${trial}, compression ${compression}, prefix ${k}`;
            assert.deepEqual(figures(grid), figures(reference), label);
            assert.equal(grid.percolates(), k >= count, label);
            assert.equal(grid.percolatedAt(), k >= count ? count : 0, label);
          } finally {
            reference.delete();
          }
        }
        // Steps go on from the prefix's end.
        grid.showPrefix(count);
        const next = grid.step();
        assert.equal(grid.openSites(), count + 1);
        assert.equal(grid.cellState(Math.floor(next / n), next % n) > 0, true);
      } finally {
        grid.delete();
      }
    }
  }
});

test("random fill percolates at the explorer's count for the same seed and trial", () => {
  const n = 20;
  const trials = 12;
  const { counts } = JSON.parse(
    native("percolation-stats", [
      String(n),
      String(trials),
      "--seed",
      "4242",
      "--json",
      "--counts",
    ]),
  );
  counts.forEach((count, trial) => {
    const grid = new module.PageGrid(n, trial % 2 === 0, "4242", String(trial));
    try {
      while (!grid.percolates()) {
        grid.step();
      }
      assert.equal(grid.percolatedAt(), count, `trial ${trial}`);
      assert.equal(grid.openSites(), count);
    } finally {
      grid.delete();
    }
  });
});

test("full cells that reach the bottom row are marked as spanning, other full cells not", () => {
  // 4 x 4: column 1 opened from the top down; (0, 3) is full on its own, (3, 3) is open and
  // touches the bottom row only.
  const grid = new module.PageGrid(4, false, "0", "0");
  const rows = (...text) => text.join("").split("").map(Number);
  try {
    for (const [row, col] of [
      [0, 1],
      [1, 1],
      [2, 1],
      [0, 3],
      [3, 3],
      [3, 4],
    ]) {
      grid.open(row, col);
    }
    assert.equal(grid.percolates(), false);
    assert.deepEqual(Array.from(grid.states(false)), rows("0202", "0200", "0200", "0001"));
    grid.open(3, 1);
    assert.equal(grid.percolates(), true);
    assert.deepEqual(Array.from(grid.states(false)), rows("0302", "0300", "0300", "0301"));
    grid.open(3, 2);
    assert.deepEqual(Array.from(grid.states(false)), rows("0302", "0300", "0300", "0333"));
  } finally {
    grid.delete();
  }
});

test("clusters in colour: one byte a cluster, the largest and the spanning one marked", () => {
  // 5 x 5: a 3-cell cluster (the largest), a single cell and a pair; then the pair grows and
  // column 3 spans.
  const grid = new module.PageGrid(5, false, "0", "0");
  const at = (row, col) => grid.states(true)[row * 5 + col];
  try {
    for (const [row, col] of [
      [1, 0],
      [1, 1],
      [2, 1],
      [0, 3],
      [3, 3],
      [3, 4],
    ]) {
      grid.open(row, col);
    }
    const [closed, spanning, largest, first] = [0, 3, 4, 5];
    assert.equal(at(1, 0), largest);
    assert.equal(at(2, 1), largest);
    assert.ok(at(0, 3) >= first && at(3, 3) >= first, "the others take the cluster colours");
    assert.equal(at(4, 4), closed);
    // A colour belongs to the cluster's root: it stays while the cluster absorbs smaller ones.
    const before = at(3, 3);
    grid.open(4, 3);
    assert.equal(at(4, 3), before);
    grid.open(2, 3);
    grid.open(1, 3);
    // (0, 3) .. (4, 3) now span: the spanning colour replaces the others.
    for (let row = 0; row < 5; row += 1) {
      assert.equal(at(row, 3), spanning, `row ${row}`);
    }
    assert.equal(at(1, 0), largest, "the largest that does not span");
  } finally {
    grid.delete();
  }
});

test("the explorer's trials, summary, curve with its errors and plot are percolation-stats' own", () => {
  const n = 24;
  const trials = 150;
  const seed = "18446744073709551615";
  const run = new module.ExplorerRun(n, seed);
  try {
    run.run(100);
    run.run(50);
    const args = [String(n), String(trials), "--seed", seed, "--curve", "--points", "101"];
    const json = JSON.parse(native("percolation-stats", [...args, "--json", "--counts"]));
    assert.deepEqual(Array.from(run.trialCounts()), json.counts);
    const values = run.values(101);
    assert.deepEqual(values.curve, json.curve);
    assert.deepEqual(
      values.curveRows,
      json.curve_rows.map(({ p, R, R_error }) => [p, R, R_error]),
    );
    // Errors that are all zero would make the columns and bands below say nothing.
    assert.ok(json.curve_rows.some((row) => row.R_error > 0));

    const { text, svg } = nativeStudy(args);
    const row = (label) => text.match(new RegExp(`^${label} +(.*)$`, "m"))[1];
    const summary = run.summary();
    assert.equal(summary.mean, row("mean threshold"));
    assert.equal(summary.stddev, row("std deviation"));
    assert.equal(summary.ci95, row("95% confidence"));
    const curve = text
      .split("\n")
      .filter((line) => /^\d\.\d{6}( {2}\d\.\d{6}){2}$/.test(line))
      .map((line) => line.split("  "));
    assert.equal(curve.length, 101);
    assert.deepEqual(run.curve(101), curve);
    assert.equal(run.curveSvg(101), svg);
  } finally {
    run.delete();
  }
});

test("one trial has no deviation or interval", () => {
  const run = new module.ExplorerRun(5, "1");
  try {
    run.run(1);
    const summary = run.summary();
    assert.equal(summary.stddev, "");
    assert.equal(summary.ci95, "");
    assert.match(summary.mean, /^0\.\d{6}$|^1\.000000$/);
  } finally {
    run.delete();
  }
});

test("the exact counts, mean and curve are percolation-exact's own", () => {
  for (const [n, points] of [
    [1, 2],
    [4, 11],
    [8, 101],
    [10, 101],
  ]) {
    const json = JSON.parse(
      native("percolation-exact", [String(n), "--points", String(points), "--json"]),
    );
    const exact = module.exactSpanning(n, points);
    assert.deepEqual(exact.spanning, json.spanning, `S(k) of ${n} x ${n}`);
    assert.ok(Math.abs(exact.mean - json.mean) < 1e-12, `mean of ${n} x ${n}`);
    assert.ok(Math.abs(exact.stddev - json.stddev) < 1e-12, `deviation of ${n} x ${n}`);
    assert.equal(exact.curve.length, points);
    exact.curve.forEach(([p, r], k) => {
      assert.equal(p, json.curve[k][0]);
      assert.ok(Math.abs(r - json.curve[k][1]) < 1e-12, `R(${p}) of ${n} x ${n}`);
    });
  }
});

test("exact figures and the overlay refuse what they cannot draw", () => {
  for (const [n, points] of [
    [0, 101],
    [11, 101],
    [-1, 101],
    [5, 1],
    [5, 100001],
  ]) {
    assert.equal(module.exactSpanning(n, points), null, `n ${n}, ${points} points`);
  }
  const r = module.exactSpanning(3, 5).curve.map(([, value]) => value);
  assert.match(module.overlaySvg(3, [3], [[3, 4, 9]], [r], 5), /^<\?xml|^<svg/);
  for (const [sizes, counts, curves, points] of [
    [[3], [[3]], [r.slice(1)], 5], // the exact curve at other points
    [[3], [[3]], [[...r.slice(1), 1.5]], 5], // a probability above 1
    [[3], [[3]], [], 5], // no entry for the size
    [[3], [[10]], [r], 5], // more open sites than cells
    [[3, 4], [[3]], [r, []], 5], // no counts for a size
    [[3], 7, [r], 5], // counts that are not a list
    [[3], [[3]], 7, 5], // exact curves that are not a list
    [[3], [[3]], [r], 1],
  ]) {
    assert.equal(module.overlaySvg(3, sizes, counts, curves, points), "");
  }
});

test("the overlay draws the exact curve dashed over the Monte Carlo one", () => {
  const points = 11;
  const run = new module.ExplorerRun(6, "7");
  try {
    run.run(40);
    const counts = Array.from(run.trialCounts());
    const exact = module.exactSpanning(6, points).curve.map(([, r]) => r);
    const one = module.overlaySvg(40, [6], [counts], [exact], points);
    assert.match(one, />exact</);
    assert.match(one, />Monte Carlo</);
    assert.match(one, /<polyline[^>]*stroke-dasharray/);
    // A band of one standard error under the Monte Carlo curve only: the exact one has none.
    const bands = (svg) => svg.match(/class="error-band"/g)?.length ?? 0;
    assert.equal(bands(one), 1);
    const without = module.overlaySvg(40, [6], [counts], [[]], points);
    assert.doesNotMatch(without, />exact</);
    assert.doesNotMatch(without, /<polyline[^>]*stroke-dasharray/);
    const two = module.overlaySvg(
      40,
      [6, 12],
      [counts, counts.map((c) => c * 4)],
      [exact, []],
      points,
    );
    assert.match(two, />exact, 6 × 6</);
    assert.equal(bands(two), 2);
    assert.doesNotMatch(two, /exact, 12/);
  } finally {
    run.delete();
  }
});

// The command's JSON, text and plot of a study, for the same arguments as `run` was given.
function nativeStudy(args) {
  const folder = mkdtempSync(join(tmpdir(), "study-"));
  try {
    const json = JSON.parse(native("percolation-stats", [...args, "--json", "--counts"]));
    const text = native("percolation-stats", [...args, "--plot", join(folder, "plot.svg")]);
    return { json, text, svg: readFileSync(join(folder, "plot.svg"), "utf8") };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The rows of the text output that have `columns` numbers, as they are printed.
function printedRows(text, columns) {
  return text
    .split("\n")
    .map((line) => line.trim().split(/ {2,}/))
    .filter((cells) => cells.length === columns && cells.every((c) => /^\d+\.\d{6}$/.test(c)));
}

test("the torus, the observables and the lattices in batches are percolation-stats' own figures and plot", () => {
  const square = { lattice: "square", model: "site" };
  for (const { sizes, periodic, observables, trials, batches, lattice, model, elements } of [
    { ...square, sizes: [12], periodic: true, observables: false, trials: 40, batches: [7, 33] },
    { ...square, sizes: [9], periodic: false, observables: true, trials: 30, batches: [1, 29] },
    { ...square, sizes: [6, 10], periodic: true, observables: true, trials: 25, batches: [10, 15] },
    // Each lattice and model, open and on the torus; elements: what a trial's counts are out of.
    { lattice: "square", model: "bond", sizes: [9], periodic: false, trials: 30, elements: 144 },
    { lattice: "triangular", model: "site", sizes: [8], periodic: true, trials: 30, elements: 64 },
    { lattice: "triangular", model: "bond", sizes: [7], periodic: false, trials: 20 },
    { lattice: "honeycomb", model: "site", sizes: [7], periodic: false, trials: 20 },
    { lattice: "honeycomb", model: "bond", sizes: [8], periodic: true, trials: 20, elements: 96 },
    { lattice: "cubic", model: "site", sizes: [5], periodic: true, trials: 20, elements: 125 },
    { lattice: "cubic", model: "bond", sizes: [3, 4], periodic: false, trials: 12 },
    { lattice: "cubic", model: "site", sizes: [4], periodic: false, observables: true, trials: 9 },
  ]) {
    const seed = "4242";
    const points = 401;
    const run = new module.StudyRun(sizes, seed, periodic, !!observables, points, lattice, model);
    try {
      assert.equal(run.error(), "");
      for (const [index] of sizes.entries()) {
        for (const count of batches ?? [1, trials - 1]) {
          assert.ok(run.run(index, count));
        }
      }
      if (elements) assert.equal(run.elements(0), elements);
      const args = [sizes.join(","), String(trials), "--seed", seed, "--points", String(points)];
      args.push("--lattice", lattice, "--model", model, "--curve");
      if (periodic) args.push("--boundary", "periodic");
      if (observables) args.push("--observables");
      const { json, text, svg } = nativeStudy(args);
      const bySize = sizes.length === 1 ? [json] : json.sizes;
      for (const [index, expected] of bySize.entries()) {
        const values = run.values(index);
        assert.deepEqual(Array.from(run.trialCounts(index)), expected.counts);
        assert.equal(values.mean, expected.mean);
        assert.deepEqual(values.ci95, expected.ci95);
        assert.deepEqual(values.curve, expected.curve);
        assert.equal(values.curve.length, points);
        assert.deepEqual(values.curveRows, expected.curve_rows.map(Object.values));
        assert.equal(Object.keys(expected.curve_rows[0]).length, periodic ? 9 : 3);
        assert.deepEqual(values.observables, observables ? expected.observables : []);
        if (observables) {
          assert.deepEqual(values.observables, expected.observables_rows.map(Object.values));
        }
      }
      if (sizes.length === 1) {
        const summary = run.summary(0);
        const row = (label) => text.match(new RegExp(`^${label} +(.*)$`, "m"))[1];
        const mean = periodic ? "mean fraction open at first wrap" : "mean threshold";
        assert.equal(summary.mean, row(mean));
        assert.equal(summary.stddev, row("std deviation"));
        const values = run.values(0);
        // p and each R with its error.
        const curveRows = printedRows(text, periodic ? 9 : 3).slice(0, points);
        assert.equal(curveRows.length, points);
        assert.deepEqual(values.text.curve, curveRows);
        if (observables)
          assert.deepEqual(values.text.observables, printedRows(text, 5).slice(-points));
      }
      assert.equal(run.plotSvg(sizes.length), svg);
    } finally {
      run.delete();
    }
  }
});

test("a study answers bad settings and calls without running or throwing", () => {
  for (const [sizes, points, problem] of [
    [[], 401, /sizes/],
    ["12", 401, /sizes/],
    [[0], 401, /size/],
    [[1 << 20], 401, /size/],
    [[8], 1, /points/],
    [[8], 1e6 + 1, /points/],
    [[8, 16, 8], 401, /each size once .* not 8 twice/],
  ]) {
    const run = new module.StudyRun(sizes, "1", true, true, points);
    try {
      assert.match(run.error(), problem);
      assert.equal(run.run(0, 1), false);
      assert.equal(run.done(0), 0);
    } finally {
      run.delete();
    }
  }
  for (const [sizes, periodic, observables, lattice, model, problem] of [
    [[8], true, false, "hexagonal", "site", /^the lattice must be square, .* not 'hexagonal'$/],
    [[8], true, false, "square", "sites", /^the model must be site or bond, not 'sites'$/],
    [[1], false, false, "square", "bond", /lattice \(bond\) must be a whole number from 2 to/],
    [[1291], false, false, "cubic", "site", /from 1 to 1290, not 1291$/],
    [[8, 895], true, false, "cubic", "bond", /from 2 to 894, not 895$/],
    [[8, 7], true, false, "honeycomb", "site", /honeycomb torus must be even.*, not 7$/],
    [[894], false, false, "cubic", "bond", /^a trial of size 894 needs .* more than the page's/],
    [[600], false, true, "cubic", "site", /^a trial of size 600 needs/],
  ]) {
    const run = new module.StudyRun(sizes, "1", periodic, observables, 401, lattice, model);
    try {
      assert.match(run.error(), problem);
      assert.equal(run.run(0, 1), false);
    } finally {
      run.delete();
    }
  }
  const odd = new module.StudyRun([7], "1", false, false, 401, "honeycomb", "site");
  assert.equal(odd.error(), "");
  odd.delete();
  const run = new module.StudyRun([8], "1", true, true, 401);
  try {
    for (const [index, count] of [
      [1, 1],
      [-1, 1],
      [0, 0],
      [0, -5],
      [0, 1e6], // more kept values than the module holds
    ]) {
      assert.equal(run.run(index, count), false, `run(${index}, ${count})`);
    }
    assert.equal(run.done(0), 0);
    assert.equal(run.values(0), null);
    assert.equal(run.plotSvg(1), "");
    assert.ok(run.run(0, 2));
    assert.equal(run.plotSvg(2), "");
    assert.equal(run.values(3), null);
  } finally {
    run.delete();
  }
});

test("numbers are written with the command's JSON library, digit for digit", () => {
  // At 401 points this curve has values whose JSON digits are not JavaScript's shortest.
  const text = native("percolation-stats", [
    "10",
    "25",
    "--seed",
    "123",
    "--json",
    "--curve",
    "--points",
    "401",
  ]);
  const { curve } = JSON.parse(text);
  const written = `"curve":[${curve.map((row) => `[${row.map((v) => module.jsonNumber(v)).join(",")}]`).join(",")}]`;
  assert.ok(text.includes(written));
  for (const [value, json] of [
    [0, "0.0"],
    [1, "1.0"],
    [0.5852, "0.5852"],
    [NaN, "null"],
  ]) {
    assert.equal(module.jsonNumber(value), json);
  }
});

// The command's refusal of a bad argument: its one line on standard error.
function nativeRefusal(args) {
  const path = join(nativeFolder, "percolation-stats");
  const { status, stderr } = spawnSync(path, args, { encoding: "utf8" });
  assert.equal(status, 2);
  return stderr.trim();
}

test("Fit correction is refused on the lattices where the command refuses --fit-correction", () => {
  const refused = nativeRefusal([
    "8,12,16",
    "10",
    "--boundary",
    "periodic",
    "--lattice",
    "cubic",
    "--estimate-pc",
    "--fit-correction",
  ]);
  const expected = refused
    .replace(/^percolation-stats: --fit-correction/, "Fit correction")
    .replace(/ \(see --help\)$/, ".");
  assert.equal(module.fitCorrectionProblem("cubic"), expected);
  for (const lattice of ["square", "triangular", "honeycomb"]) {
    assert.equal(module.fitCorrectionProblem(lattice), "", lattice);
  }
  assert.match(module.fitCorrectionProblem("hexagonal"), /^the lattice must be /);
});

test("p values are read as --p reads them, refused in the command's words", () => {
  for (const [text, values] of [
    ["0.59,0.5927", [0.59, 0.5927]],
    ["0.58:0.6:0.005", [0.58, 0.585, 0.59, 0.595, 0.6]],
    ["0:1:0.001", null], // 1001 values: the most the page takes
    ["1", [1]],
  ]) {
    const reading = module.checkPValues(text);
    assert.equal(reading.error, undefined, text);
    if (values) assert.deepEqual(reading.values, values, text);
  }
  assert.equal(module.checkPValues("0:1:0.001").values.length, 1001);
  for (const text of [
    "",
    "x",
    "0.5,",
    "1.5",
    "-0.1",
    "0.6:0.5:0.1",
    "0:1:0",
    "0.5;0.6",
    "0.5, 0.6",
  ]) {
    const refused = nativeRefusal(["8", "10", "--p", text]);
    // The command's words, with the page's most.
    const expected = refused
      .replace(/^percolation-stats: --p/, "p values")
      .replace("at most 1000000 of them", "at most 1001 of them")
      .replace(/ \(see --help\)$/, "");
    assert.equal(module.checkPValues(text).error, expected, text);
  }
  // Ranges beyond what the command takes say what the page takes too.
  for (const text of ["0:1:0.000001", "0:1:1e-300"]) {
    assert.match(module.checkPValues(text).error, /, at most 1001 of them, not '0:1:/, text);
  }
  // What the command takes but the page's tables would not hold, in a range or pasted as a list
  // of a million (refused by their count alone, before any is read).
  for (const [text, count] of [
    ["0:1:0.0005", 2001],
    [Array(1000000).fill("0.5").join(","), 1000000],
    [Array(1002).fill("x").join(","), 1002],
  ]) {
    assert.equal(
      module.checkPValues(text).error,
      `p values: the page takes at most 1001 of them, not ${count} (percolation-stats --p takes up to 1000000)`,
    );
  }
  assert.equal(module.checkPValues(Array(1001).fill("0.5").join(",")).values.length, 1001);
});

// The printed rows of the table headed `head` in the command's text: its cells, until a blank
// line.
function tableAfter(text, head, from = 0) {
  const lines = text.split("\n");
  const start = lines.indexOf(head, from);
  assert.ok(start >= 0, head);
  const end = lines.indexOf("", start);
  return { rows: lines.slice(start + 1, end).map((l) => l.trim().split(/ {2,}/)), end };
}

test("the estimate needs the torus, two sizes (three with the correction) and 2 to 10000 groups", () => {
  for (const [sizes, periodic, groups, correction, estimated] of [
    [[6, 8], true, 100, false, true],
    [[6, 8], true, 100, true, false],
    [[6, 8, 10], true, 100, true, true],
    [[6, 8], false, 100, false, false],
    [[6], true, 100, false, false],
    [[6, 8], true, 1, false, false],
    [[6, 8], true, 10001, false, false],
  ]) {
    const run = new module.StudyRun(sizes, "3", periodic, false, 401, "square", "site", []);
    try {
      for (const index of sizes.keys()) assert.ok(run.run(index, 20));
      const estimate = run.estimate(groups, correction);
      assert.equal(estimate !== null, estimated, JSON.stringify([sizes, periodic, groups]));
    } finally {
      run.delete();
    }
  }
});

test("p values, trials per size and the threshold estimate are percolation-stats' own", () => {
  const curveHead = {
    open: "p         R(p)      error",
    periodic:
      "p         R_h       error     R_v       error     R_e       error     R_b       error",
  };
  for (const { sizes, trials, p, periodic, observables, lattice, model, correction } of [
    // The square torus's fit at the known R, its R_h and R_b checks, the small-size warning.
    { sizes: [8, 12, 16], trials: [300, 200, 150], p: "0.55:0.65:0.01", periodic: true },
    // With the correction to scaling: its b, the warning's other size.
    { sizes: [8, 12, 16], trials: [300, 200, 150], p: "0.5", periodic: true, correction: true },
    { sizes: [6, 10], trials: [120, 80], p: "0.59274605,0.5", periodic: true, observables: true },
    // Square bonds at their R, and the cubic lattice from successive sizes' crossings.
    { sizes: [6, 8, 12], trials: [200, 150, 100], p: "0.3,0.35", periodic: true, model: "bond" },
    { sizes: [4, 6], trials: [60, 40], p: "0.3116", periodic: true, lattice: "cubic" },
    // Open boundaries: p's own decimals, no estimate.
    { sizes: [9, 5], trials: [30, 50], p: "0.5927,0.59274605", periodic: false, observables: true },
  ]) {
    const seed = "77";
    const ps = module.checkPValues(p).values;
    const at = [lattice ?? "square", model ?? "site", ps];
    const run = new module.StudyRun(sizes, seed, periodic, !!observables, 401, ...at);
    try {
      assert.equal(run.error(), "");
      for (const [index, count] of trials.entries()) {
        assert.ok(run.run(index, count - 1));
        assert.ok(run.run(index, 1));
      }
      const args = [sizes.map((n, i) => `${n}:${trials[i]}`).join(","), "--seed", seed, "--p", p];
      args.push("--lattice", lattice ?? "square", "--model", model ?? "site");
      if (periodic) args.push("--boundary", "periodic", "--estimate-pc");
      if (correction) args.push("--fit-correction");
      if (observables) args.push("--observables");
      const { json, text, svg } = nativeStudy(args);
      const raw = native("percolation-stats", [...args, "--json"]);
      let from = 0;
      for (const [index, expected] of json.sizes.entries()) {
        const values = run.values(index);
        assert.equal(run.done(index), expected.trials);
        assert.deepEqual(values.curveRows, expected.curve_rows.map(Object.values));
        assert.equal(values.curveRows.length, ps.length);
        assert.deepEqual(values.observables, observables ? expected.observables : []);
        const curve = tableAfter(text, periodic ? curveHead.periodic : curveHead.open, from);
        assert.deepEqual(values.text.curve, curve.rows);
        from = curve.end;
        if (observables) {
          const table = tableAfter(
            text,
            "p         P         error     chi            error",
            from,
          );
          assert.deepEqual(values.text.observables, table.rows);
          from = table.end;
        }
      }
      assert.equal(run.plotSvg(sizes.length), svg);
      const estimate = run.estimate(100, !!correction);
      if (!periodic) {
        assert.equal(estimate, null);
        continue;
      }
      // The JSON object as the command writes it, digit for digit, and its text line by line.
      assert.ok(raw.includes(`"estimate_pc":${estimate.json},"seconds"`));
      const lines = text.split("\n");
      const start = lines.indexOf(estimate.heading[0]);
      assert.ok(start > 0);
      assert.deepEqual(lines.slice(start, start + estimate.heading.length), estimate.heading);
      const rows = lines.slice(start + estimate.heading.length + 1);
      assert.deepEqual(
        rows.slice(0, estimate.rows.length).map((line) => line.trim().split(/ +/)),
        estimate.rows,
      );
      assert.deepEqual(
        rows
          .slice(estimate.rows.length, estimate.rows.length + estimate.lines.length)
          .map((line) => line.replace(/^(\S+( \S+)*?) {2,}/, "$1\t").split("\t")),
        estimate.lines.map(({ label, value }) => [label, value]),
      );
      // Every torus but the cubic has its R at p_c; the cubic lattice, successive sizes.
      assert.equal(estimate.sizeCrossings, lattice === "cubic");
      assert.equal(estimate.rows.length, estimate.sizeCrossings ? sizes.length - 1 : sizes.length);
      assert.equal(
        estimate.lines.some(({ label }) => label === "correction b"),
        !!correction,
      );
    } finally {
      run.delete();
    }
  }
});

// What percolation-stats says of a refused argument: its line's "must be ..., not ..." part.
function commandRefusal(args) {
  const result = spawnSync(join(nativeFolder, "percolation-stats"), args, { encoding: "utf8" });
  assert.equal(result.status, 2, result.stderr);
  return result.stderr.match(/ (must be .*) \(see --help\)/)[1];
}

test("seed fields are read as the command reads --seed: all 64 bits, exact as text", () => {
  for (const [text, value] of [
    ["18446744073709551615", "18446744073709551615"],
    ["9007199254740993", "9007199254740993"],
    ["007", "7"],
    ["0", "0"],
  ]) {
    assert.deepEqual({ ...module.checkSeed(text, "Seed") }, { value }, text);
  }
  for (const text of ["18446744073709551616", "-1", "abc", ""]) {
    const said = commandRefusal(["8", "10", "--seed", text]);
    assert.deepEqual({ ...module.checkSeed(text, "Seed") }, { error: `Seed ${said}.` }, text);
  }
});

test("bad seeds and sizes raise the command's own refusal, where they once ran as seed 0", () => {
  for (const seed of ["abc", "18446744073709551616", "-1", "", "1e3", " 7"]) {
    const said = commandRefusal(["8", "10", "--seed", seed]);
    const raises = (make) =>
      assert.throws(make, (error) => error instanceof RangeError && error.message.endsWith(said));
    raises(() => new module.ExplorerRun(8, seed));
    raises(() => new module.PageGrid(8, false, seed, "0"));
    raises(() => new module.PageGrid(8, false, "0", seed));
    const study = new module.StudyRun([8], seed, false, false, 101, "square", "site");
    try {
      assert.ok(study.error().endsWith(said), study.error());
      assert.equal(study.run(0, 1), false);
    } finally {
      study.delete();
    }
  }
  // Not whole numbers, which embind would have turned into 1 and 0 on the way to an int.
  for (const n of [-3, 0, 4097, 1.5, Number.NaN]) {
    assert.throws(() => new module.ExplorerRun(n, "1"), {
      name: "RangeError",
      message: `N must be a whole number from 1 to 4096, not ${n}`,
    });
  }
  for (const n of [1.5, Number.NaN]) {
    assert.throws(() => new module.PageGrid(n, false, "1", "0"), {
      name: "RangeError",
      message: `the grid size must be a whole number, not ${n}`,
    });
  }
  // The edges still run: the largest seed, and the smallest grid.
  const run = new module.ExplorerRun(1, "18446744073709551615");
  try {
    run.run(2);
    assert.deepEqual(Array.from(run.trialCounts()), [1, 1]);
  } finally {
    run.delete();
  }
});
