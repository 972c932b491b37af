// The exact comparison's text in the cases the browser tests do not reach.
import { test } from "node:test";
import assert from "node:assert/strict";
import { exactComparison } from "../page/explorer-panel.js";

test("the Monte Carlo mean against the exact one, in standard errors of the mean", () => {
  const run = (mean, stddev, trials, exact) => ({
    trials,
    values: { mean, stddev },
    exact: exact === undefined ? null : { mean: exact },
  });
  for (const [given, mean, difference] of [
    [run(0.6, 0.05, 100), "", ""], // above the exact sizes
    [run(0.6, 0.05, 100, 0.59), "0.590000", "+0.010000 (+2.00 standard errors)"],
    [run(0.58, 0.05, 25, 0.59), "0.590000", "−0.010000 (−1.00 standard errors)"],
    [run(0.59, 0.05, 25, 0.59), "0.590000", "+0.000000 (+0.00 standard errors)"],
    [run(0.6, null, 1, 0.59), "0.590000", "not available (one trial)"],
    [run(0.6, 0, 3, 0.59), "0.590000", "+0.010000"], // every trial alike: no error to divide by
  ]) {
    assert.deepEqual(exactComparison(given), { mean, difference });
  }
});
