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
