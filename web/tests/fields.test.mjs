import { test } from "node:test";
import assert from "node:assert/strict";
import { count, fraction, wholeNumber, wholeNumbers, sizesWithTrials } from "../page/fields.js";

test("whole numbers: digits only, inside the range", () => {
  const accepted = "Grid size must be a whole number from 1 to 1024.";
  const cases = [
    ["16", { value: 16 }],
    [" 1024 ", { value: 1024 }],
    ["1", { value: 1 }],
    ["0", { error: accepted }],
    ["1025", { error: accepted }],
    ["-3", { error: accepted }],
    ["+3", { error: accepted }],
    ["3.0", { error: accepted }],
    ["1e3", { error: accepted }],
    ["0x10", { error: accepted }],
    ["", { error: accepted }],
    ["12abc", { error: accepted }],
    ["9".repeat(400), { error: accepted }],
  ];
  for (const [text, expected] of cases) {
    assert.deepEqual(wholeNumber(text, 1, 1024, "Grid size"), expected, JSON.stringify(text));
  }
});

test("fractions from 0 to 1", () => {
  const accepted = "p must be a number from 0 to 1.";
  const cases = [
    ["0.5", 0.5],
    [".25", 0.25],
    ["1", 1],
    ["1.000", 1],
    ["0", 0],
    ["1.01", null],
    ["-0.1", null],
    ["0.5.1", null],
    ["NaN", null],
    ["Infinity", null],
    ["", null],
    ["1e-1", null],
  ];
  for (const [text, value] of cases) {
    const expected = value === null ? { error: accepted } : { value };
    assert.deepEqual(fraction(text, "p"), expected, JSON.stringify(text));
  }
});

test("lists of sizes: one to a few different whole numbers, commas between", () => {
  const accepted =
    "Explorer sizes must be one to 3 different whole numbers from 1 to 2048, separated by commas.";
  const cases = [
    ["64", { value: [64] }],
    ["32, 64,128", { value: [32, 64, 128] }],
    ["32,32", { error: accepted }],
    ["32,,64", { error: accepted }],
    ["1,2,3,4", { error: accepted }],
    ["0,64", { error: accepted }],
    ["64;128", { error: accepted }],
  ];
  for (const [text, expected] of cases) {
    assert.deepEqual(wholeNumbers(text, 1, 2048, 3, "Explorer sizes"), expected, text);
  }
});

test("counts read as people write them", () => {
  assert.equal(count(1, "trial"), "1 trial");
  assert.equal(count(0, "cell"), "0 cells");
  assert.equal(count(1048576, "cell"), "1,048,576 cells");
});

test("sizes with their own trials, as percolation-stats takes N:TRIALS lists", () => {
  const name = "Explorer sizes";
  const accepted = `${name} must be one to 3 different whole numbers from 1 to 2048, each with its trials after a colon, as in 32:4000,64:1000.`;
  const cases = [
    ["64,128", { value: { sizes: [64, 128], trials: null } }],
    ["32:4000, 64:1000", { value: { sizes: [32, 64], trials: [4000, 1000] } }],
    ["7:1", { value: { sizes: [7], trials: [1] } }],
    [
      "32:4000,64",
      {
        error: `${name}: N:TRIALS lists give every size its trials, as in 32:4000,64:1000, not '64'.`,
      },
    ],
    ["32:0", { error: `${name}: the trials of 32:0 must be a whole number from 1 to 5000.` }],
    ["32:5001", { error: `${name}: the trials of 32:5001 must be a whole number from 1 to 5000.` }],
    ["32:10,32:20", { error: accepted }],
    ["32:10:5", { error: accepted }],
    ["0:10", { error: accepted }],
    ["1:1,2:1,3:1,4:1", { error: accepted }],
    [
      "32,,64",
      {
        error: `${name} must be one to 3 different whole numbers from 1 to 2048, separated by commas.`,
      },
    ],
  ];
  for (const [text, expected] of cases) {
    assert.deepEqual(sizesWithTrials(text, 1, 2048, 3, 5000, name), expected, text);
  }
});
