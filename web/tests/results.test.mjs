// The result files' pieces the browser tests do not reach one by one.
import { test } from "node:test";
import assert from "node:assert/strict";
import { jsonNumber, statsJson, trialsCsv } from "../page/results.js";

test("numbers are written as the command's JSON library writes them", () => {
  // The right column is what nlohmann::json dumps for the left.
  const cases = [
    [0, "0.0"],
    [1, "1.0"],
    [123, "123.0"],
    [0.5, "0.5"],
    [0.1 + 0.2, "0.30000000000000004"],
    [0.0001, "0.0001"],
    [0.00012345, "0.00012345"],
    [1e-5, "1e-05"],
    [-2.5e-7, "-2.5e-07"],
    [1.5e-20, "1.5e-20"],
    [5e-324, "5e-324"],
    [123456.789, "123456.789"],
    [1e14, "100000000000000.0"],
    [1e15, "1e+15"],
    [1e16, "1e+16"],
  ];
  for (const [value, written] of cases) {
    assert.equal(jsonNumber(value), written, String(value));
  }
});

test("one size is one object, several are under sizes; the CSV has a row a trial", () => {
  const run = (n, counts) => ({
    n,
    trials: counts.length,
    seconds: 0.25,
    values: {
      mean: 0.5,
      stddev: null,
      ci95: null,
      curve: [
        [0, 0],
        [1, 1],
      ],
      curveRows: [
        [0, 0, 0],
        [1, 1, 0],
      ],
    },
    counts,
  });
  const one = JSON.parse(statsJson({ seed: "18446744073709551615", runs: [run(2, [2])] }));
  assert.equal(one.n, 2);
  assert.equal(one.stddev, null);
  assert.deepEqual(one.counts, [2]);
  const text = statsJson({ seed: "7", runs: [run(2, [2, 3]), run(3, [5])] });
  assert.match(text, /^\{"sizes":\[\{"n":2,"trials":2,"seed":7,/);
  assert.equal(JSON.parse(text).seconds, 0.5);
  assert.equal(
    trialsCsv({ runs: [run(2, [2, 3]), run(3, [5])] }),
    "n,trial,open_cells,fraction\n2,0,2,0.5\n2,1,3,0.75\n3,0,5,0.5555555555555556\n",
  );
});

test("the curve's and the observables' rows are also written as the command's named rows", () => {
  const run = (values) => ({ n: 4, trials: 2, seconds: 0.5, values, counts: [9, 11] });
  const summary = { mean: 0.625, stddev: 0.088, ci95: [0.5, 0.75] };
  for (const { kind, values, curveRows, observablesRows } of [
    {
      kind: {},
      values: { curve: [[0.5, 0.25]], curveRows: [[0.5, 0.25, 0.125]] },
      curveRows: [{ p: 0.5, R: 0.25, R_error: 0.125 }],
    },
    {
      kind: { boundary: "periodic", observables: true },
      values: {
        curve: [[0.5, 0.1, 0.2, 0.3, 0.05]],
        curveRows: [[0.5, 0.1, 0.01, 0.2, 0.02, 0.3, 0.03, 0.05, 0.005]],
        observables: [[0.5, 0.4, 0.04, 2.5, 0.25]],
      },
      curveRows: [
        {
          p: 0.5,
          R_h: 0.1,
          R_h_error: 0.01,
          R_v: 0.2,
          R_v_error: 0.02,
          R_e: 0.3,
          R_e_error: 0.03,
          R_b: 0.05,
          R_b_error: 0.005,
        },
      ],
      observablesRows: [{ p: 0.5, P: 0.4, P_error: 0.04, chi: 2.5, chi_error: 0.25 }],
    },
  ]) {
    const text = statsJson({ seed: "1", runs: [run({ ...summary, ...values })], ...kind });
    const json = JSON.parse(text);
    // The old arrays stay beside the named rows, each rows key right after its array.
    assert.deepEqual(json.curve, values.curve);
    assert.deepEqual(json.curve_rows, curveRows);
    assert.deepEqual(Object.keys(json.curve_rows[0]), Object.keys(curveRows[0]));
    assert.match(text, /"curve":\[.*\],"curve_rows":\[.*\],"counts"/);
    assert.deepEqual(json.observables_rows, observablesRows);
    if (observablesRows) {
      assert.match(text, /"observables":\[.*\],"observables_rows":\[.*\]\}/);
    }
  }
});
