// The page in Debian's Chromium, driven as a person would: clicks, drags, keys and fields.
// Every test fails on a page error, a console error or a request that leaves the page's folder.
import { after, afterEach, before, beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { startServer } from "../serve.mjs";
import { createRequire } from "node:module";
import { spawnSync } from "node:child_process";
import { chromiumPath, native, nativeFolder, pageFolder, watchProblems } from "./support.mjs";

const axePath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

const COLOURS = {
  closed: [39, 48, 63],
  open: [244, 241, 232],
  full: [47, 123, 217],
  spanning: [240, 140, 0],
};

let server;
let browser;
let origin;
let page;
let problems;

before(async () => {
  server = await startServer(pageFolder);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: [
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

beforeEach(async () => {
  page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  problems = watchProblems(page);
  page.on("request", (request) => {
    const url = request.url();
    // Downloads are blob: addresses the page makes itself.
    if (!url.startsWith(`${origin}/`) && !url.startsWith("data:") && !url.startsWith("blob:")) {
      problems.push(`request outside the page's folder: ${url}`);
    }
  });
  await page.goto(`${origin}/`);
  await page.getByRole("status").filter({ hasText: "percolate" }).waitFor();
});

afterEach(async () => {
  await page.close();
  assert.deepEqual(problems, []);
});

const field = (label) => page.getByLabel(label, { exact: true });
const button = (name) => page.getByRole("button", { name, exact: true });
const figure = async (label) => (await field(label).textContent()).trim();
const status = () => page.getByRole("status");

async function setField(label, value) {
  await field(label).fill(value);
  await field(label).press("Enter");
}

async function newGrid(n, { compression = false, seed = "592746", trial = "0" } = {}) {
  await setField("Seed", seed);
  await setField("Trial", trial);
  await field("Compression").setChecked(compression);
  await setField("Grid size", String(n));
  await button("Reset").click();
  await waitForFigure("Open sites", "0");
}

async function waitForFigure(label, text, timeout = 30000) {
  await page.waitForFunction(
    ([id, expected]) => document.getElementById(id).textContent.trim() === expected,
    [await field(label).getAttribute("id"), text],
    { timeout },
  );
}

// Where a cell's centre is on the canvas, in CSS pixels from its padding box.
async function cellPoint(n, row, col) {
  const side = await page.locator("#grid").evaluate((canvas) => canvas.clientWidth);
  return { x: ((col + 0.5) * side) / n, y: ((row + 0.5) * side) / n };
}

async function clickCell(n, row, col) {
  await page.locator("#grid").click({ position: await cellPoint(n, row, col) });
}

// Two animation frames of `on`: the canvas then shows the last change.
async function twoFrames(on = page) {
  await on.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
  );
}

// The colour name of each cell, read from the canvas pixels at the cells' centres.
async function cellColours(n) {
  await twoFrames();
  const pixels = await page.locator("#grid").evaluate((canvas, side) => {
    // Read from a copy made for reading, as the page's own canvas is not.
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext("2d", { willReadFrequently: true });
    context.drawImage(canvas, 0, 0);
    const all = context.getImageData(0, 0, copy.width, copy.height).data;
    const result = [];
    for (let r = 0; r < side; r += 1) {
      for (let c = 0; c < side; c += 1) {
        const x = Math.floor(((c + 0.5) * copy.width) / side);
        const y = Math.floor(((r + 0.5) * copy.height) / side);
        const at = 4 * (y * copy.width + x);
        result.push([all[at], all[at + 1], all[at + 2]]);
      }
    }
    return result;
  }, n);
  return pixels.map((rgb) => {
    const name = Object.keys(COLOURS).find((key) =>
      COLOURS[key].every((v, i) => Math.abs(v - rgb[i]) <= 2),
    );
    return name ?? `rgb(${rgb})`;
  });
}

const grid = (...rows) =>
  rows.flatMap((row) =>
    row.split("").map((c) => ({ ".": "closed", o: "open", f: "full", s: "spanning" })[c]),
  );

test("clicks open cells; colours tell closed, open, full and spanning apart; percolation is reported", async () => {
  await newGrid(3);
  await clickCell(3, 2, 0);
  await clickCell(3, 0, 1);
  await waitForFigure("Open sites", "2");
  assert.deepEqual(await cellColours(3), grid(".f.", "...", "o.."));
  assert.match(await status().textContent(), /Does not percolate/);

  await clickCell(3, 1, 1);
  await clickCell(3, 2, 1);
  await waitForFigure("Open sites", "4");
  assert.match(await status().textContent(), /Percolates/);
  assert.deepEqual(await cellColours(3), grid(".s.", ".s.", "ss."));
  assert.equal(await figure("Open fraction"), "0.444444");

  await clickCell(3, 2, 1); // already open: nothing changes
  assert.equal(await figure("Open sites"), "4");
});

test("dragging opens an unbroken path of cells", async () => {
  const n = 8;
  await newGrid(n);
  const from = await cellPoint(n, 0, 0);
  const to = await cellPoint(n, 7, 7);
  const box = await page.locator("#grid").boundingBox();
  await page.mouse.move(box.x + 1 + from.x, box.y + 1 + from.y);
  await page.mouse.down();
  await page.mouse.move(box.x + 1 + to.x, box.y + 1 + to.y, { steps: 2 }); // faster than one cell a step
  await page.mouse.up();
  // A diagonal drag opens a staircase of side-neighbours: 15 cells from corner to corner.
  await waitForFigure("Open sites", "15");
  assert.match(await status().textContent(), /Percolates/);
  const colours = await cellColours(n);
  assert.equal(colours.filter((c) => c === "spanning").length, 15);
  for (let k = 0; k < n; k += 1) {
    assert.equal(colours[k * n + k], "spanning", `cell (${k}, ${k})`);
  }
});

test("arrow keys move a visible focus cell and Space or Enter opens it", async () => {
  const n = 4;
  await newGrid(n);
  const canvas = page.locator("#grid");
  await canvas.focus();
  for (const key of ["ArrowDown", "ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft", "ArrowLeft"]) {
    await canvas.press(key); // ends at (1, 0): the left edge holds the focus
  }
  await canvas.press("Space");
  await canvas.press("ArrowUp");
  await canvas.press("Enter");
  await waitForFigure("Open sites", "2");
  const colours = await cellColours(n);
  assert.equal(colours[0], "full");
  assert.equal(colours[n], "full");
  // The focus cell (0, 0) is outlined: dark at its edge, white just inside that.
  const ring = await canvas.evaluate((element, side) => {
    const cell = element.width / side;
    const width = Math.max(2, Math.min(4, cell / 6));
    // One read of a column of pixels: more would warn of repeated readbacks.
    const column = element.getContext("2d").getImageData(Math.floor(cell / 2), 0, 1, 8).data;
    const at = (y) => Array.from(column.slice(4 * y, 4 * y + 3));
    return [at(1), at(Math.floor(width) + 1)];
  }, n);
  assert.deepEqual(ring, [
    [29, 35, 44],
    [255, 255, 255],
  ]);
});

test("the live figures are those of the native library after the same openings", async () => {
  const openings = [
    [1, 1],
    [0, 1],
    [1, 0],
    [2, 1],
    [3, 3],
    [2, 2],
  ];
  for (const compression of [false, true]) {
    await newGrid(5, { compression });
    for (const [row, col] of openings) {
      await clickCell(5, row, col);
    }
    await waitForFigure("Open sites", String(openings.length));
    const input = [
      `grid 5 ${compression ? 1 : 0} 0 0`,
      ...openings.map(([r, c]) => `open ${r} ${c}`),
    ];
    const expected = JSON.parse(
      native("tests/grid_reference", [], `${input.join("\n")}\n`)
        .trim()
        .split("\n")
        .at(-1),
    );
    assert.deepEqual(
      {
        groups: await figure("Groups"),
        largest: await figure("Largest group"),
        longest: await figure("Longest path"),
        compare: await figure("compareCount"),
        access: await figure("accessCount"),
      },
      {
        groups: String(expected.groups),
        largest: String(expected.largest),
        longest: String(expected.longest),
        compare: String(expected.compare),
        access: String(expected.access),
      },
      `compression ${compression}`,
    );
  }
});

// The forest is drawn once the figures settle, a frame or more after the figure a test waited
// for: waits (up to 5 s) until `read` of the page gives `expected`, then asserts it.
async function eventually(read, expected, message) {
  for (let tries = 0; tries < 100; tries += 1) {
    if (JSON.stringify(await read()) === JSON.stringify(expected)) {
      break;
    }
    await page.waitForTimeout(50);
  }
  assert.deepEqual(await read(), expected, message);
}

async function arrows() {
  return page
    .locator("#forest line.arrow")
    .evaluateAll((lines) => lines.map((line) => `${line.dataset.from}->${line.dataset.to}`).sort());
}

async function roots() {
  return page
    .locator("#forest g.node.root")
    .evaluateAll((nodes) =>
      nodes.map((node) => Number(node.dataset.element)).sort((a, b) => a - b),
    );
}

test("the forest shows each element's parent, and compression flattens it", async () => {
  // 3 x 3: top is 9, bottom 10. Without compression the top's root goes under the opened
  // cell 4; with union by size the cell's small tree goes under the top.
  await newGrid(3);
  for (const [row, col] of [
    [1, 1],
    [0, 1],
    [1, 0],
    [2, 1],
  ]) {
    await clickCell(3, row, col);
  }
  await waitForFigure("Open sites", "4");
  const off = ["0->9", "1->9", "2->9", "3->4", "6->10", "7->10", "8->10", "9->4", "10->4"].sort();
  await eventually(arrows, off);
  assert.deepEqual(await roots(), [4, 5]);
  assert.equal(await page.locator("#parents tbody tr").count(), 11);

  await field("Compression").check(); // replays the four openings, and says so
  assert.match(
    await page.locator("#notice").textContent(),
    /^Compression on: the console's grid is built again with path compression and replays the 4 openings/,
  );
  await page.waitForFunction(
    () =>
      document.querySelectorAll("#forest g.node.root").length === 2 &&
      document.querySelector('#forest g.node.root[data-element="9"]'),
  );
  assert.deepEqual(
    await arrows(),
    ["0->9", "1->9", "2->9", "3->9", "4->9", "6->10", "7->10", "8->10", "10->9"].sort(),
  );
  assert.deepEqual(await roots(), [5, 9]);
  assert.deepEqual(
    await page
      .locator("#parents tbody tr")
      .evaluateAll((rows) => rows.map((row) => row.cells[1].textContent)),
    ["9", "9", "9", "9", "9", "5", "10", "10", "10", "9", "9"],
  );

  await setField("Grid size", "9");
  await waitForFigure("Open sites", "0");
  assert.equal(await page.locator("#forest svg").count(), 0, "no forest beyond 8 x 8");
});

test("random fill, Step and Fill to p open cells in the explorer's order", async () => {
  const n = 32;
  const { counts } = JSON.parse(
    native("percolation-stats", [String(n), "3", "--seed", "31", "--json", "--counts"]),
  );
  await newGrid(n, { seed: "31", trial: "2" });
  await field("Speed").fill("60");
  await button("Random fill").click();
  await status().filter({ hasText: "Percolates" }).waitFor();
  assert.equal(
    await button("Random fill").getAttribute("aria-pressed"),
    "false",
    "the fill stops at percolation",
  );
  assert.equal(await figure("Open sites"), counts[2].toLocaleString("en"));

  await button("Step").click();
  await waitForFigure("Open sites", (counts[2] + 1).toLocaleString("en"));

  await button("Reset").click();
  await waitForFigure("Open sites", "0");
  await setField("Fraction p", "0.25");
  await button("Fill to p").click();
  await waitForFigure("Open sites", "256");
  assert.equal(await figure("Open fraction"), "0.250000");
});

test("bad input gets a message saying what is accepted and changes nothing", async () => {
  await newGrid(4);
  await clickCell(4, 0, 0);
  await waitForFigure("Open sites", "1");
  const before = await status().textContent();
  const cases = [
    ["Grid size", "abc", "Grid size must be a whole number from 1 to 1024."],
    ["Grid size", "1025", "Grid size must be a whole number from 1 to 1024."],
    ["Seed", "-1", "Seed must be a whole number from 0 to 18446744073709551615, not '-1'."],
    ["Trial", "1.5", "Trial must be a whole number from 0 to 99999999."],
  ];
  for (const [label, text, message] of cases) {
    await setField(label, text);
    const described = page.locator(`#${await field(label).getAttribute("aria-describedby")}`);
    assert.equal((await described.textContent()).trim(), message);
    assert.equal(await field(label).getAttribute("aria-invalid"), "true");
    assert.equal(await figure("Open sites"), "1", `${label} ${text}`);
    assert.equal(await status().textContent(), before);
  }
  await setField("Fraction p", "2");
  await button("Fill to p").click();
  assert.equal(
    (await page.locator("#fill-p-error").textContent()).trim(),
    "p must be a number from 0 to 1.",
  );
  assert.equal(await figure("Open sites"), "1");

  // Mending the field clears its message.
  await setField("Seed", "592746");
  assert.equal((await page.locator("#seed-error").textContent()).trim(), "");

  for (const [label, text] of [
    ["Explorer sizes", "0"],
    ["Trials", "many"],
    ["Explorer seed", "18446744073709551616"],
  ]) {
    await field(label).fill(text);
    await button("Run").click();
    assert.equal(await field(label).getAttribute("aria-invalid"), "true", label);
    assert.equal(await page.locator("#explorer-status").textContent(), "", "no run started");
    await field(label).fill(label === "Trials" ? "10" : label === "Explorer sizes" ? "8" : "1");
  }
});

test("the explorer's figures and curve with its errors equal percolation-stats' printed ones", async () => {
  const [n, trials, seed] = ["16", "300", "77"];
  await field("Explorer sizes").fill(n);
  await field("Trials").fill(trials);
  await field("Explorer seed").fill(seed);
  await button("Run").click();
  await page
    .locator("#explorer-status")
    .filter({ hasText: `${trials} trials done.` })
    .waitFor();

  const text = native("percolation-stats", [
    n,
    trials,
    "--seed",
    seed,
    "--curve",
    "--points",
    "401",
  ]);
  const row = (label) => text.match(new RegExp(`^${label} +(.*)$`, "m"))[1];
  assert.equal(await figure("Mean threshold"), row("mean threshold"));
  assert.equal(await figure("Standard deviation"), row("std deviation"));
  assert.equal(await figure("95% confidence"), row("95% confidence"));
  assert.match(await figure("Trials per second"), /^\d+\.\d$/);

  const json = JSON.parse(
    native("percolation-stats", [
      n,
      trials,
      "--seed",
      seed,
      "--json",
      "--curve",
      "--points",
      "401",
    ]),
  );
  // The text's mean is the JSON's, to the place of its standard error's second digit.
  const shown = await figure("Mean threshold");
  const decimals = shown.split(".")[1].length;
  assert.equal(shown, json.mean.toFixed(decimals));
  const standardError = json.stddev / Math.sqrt(Number(trials));
  assert.ok(standardError * 10 ** decimals >= 10 && standardError * 10 ** decimals < 100, shown);
  const curve = await page
    .locator("#curve-table tbody tr")
    .evaluateAll((rows) => rows.map((r) => [...r.cells].map((cell) => cell.textContent)));
  const printed = text
    .split("\n")
    .filter((line) => /^\d\.\d{6}( {2}\d\.\d{6}){2}$/.test(line))
    .map((line) => line.split("  "));
  assert.deepEqual(await page.locator("#curve-table thead th").allTextContents(), [
    "p",
    "R(p)",
    "error",
  ]);
  assert.deepEqual(curve, printed);
  assert.equal(curve.length, json.curve.length);
  assert.equal(await page.locator("#curve svg").count(), 1);
  assert.equal(await page.locator("#explorer-progress").evaluate((bar) => bar.value), 300);
});

test("up to 10 × 10 the plot has the exact curve dashed and the exact mean beside the Monte Carlo one", async () => {
  const [n, trials, seed] = ["6", "200", "31"];
  await field("Explorer sizes").fill(n);
  await field("Trials").fill(trials);
  await field("Explorer seed").fill(seed);
  await button("Run").click();
  await page
    .locator("#explorer-status")
    .filter({ hasText: `${trials} trials done.` })
    .waitFor();

  const exact = JSON.parse(native("percolation-exact", [n, "--json", "--points", "401"]));
  const stats = JSON.parse(native("percolation-stats", [n, trials, "--seed", seed, "--json"]));
  assert.equal(await figure("Exact mean threshold"), exact.mean.toFixed(6));
  const errors = (stats.mean - exact.mean) / (stats.stddev / Math.sqrt(Number(trials)));
  const difference = await figure("Monte Carlo minus exact");
  assert.match(difference, /^[+−]\d\.\d{6} \([+−]\d+\.\d\d standard errors\)$/);
  const shown = Number(difference.match(/\(([+−][\d.]+)/)[1].replace("−", "-"));
  assert.ok(Math.abs(shown - errors) <= 0.005, `${shown} standard errors, not ${errors}`);
  assert.equal(await page.locator("#exact-note").isHidden(), true);

  // The dashed line is the exact curve: its last point is R(1) = 1 and it passes through the
  // plot where R_6(p) is, not where the trials put it.
  const dashed = page.locator("#curve svg polyline[stroke-dasharray]");
  assert.equal(await dashed.count(), 1);
  assert.ok((await page.locator("#curve svg text").allTextContents()).includes("exact"));
  const [solid] = await page.locator("#curve svg polyline:not([stroke-dasharray])").all();
  const heights = async (line) =>
    (await line.getAttribute("points")).split(" ").map((point) => Number(point.split(",")[1]));
  const [exactHeights, monteCarloHeights] = [await heights(dashed), await heights(solid)];
  assert.equal(exactHeights.length, exact.curve.length);
  // Screen y is linear in R: fit it from R = 0 and R = 1 and read R_6(p) back at every point.
  const [y0, y1] = [exactHeights[0], exactHeights[exactHeights.length - 1]];
  exact.curve.forEach(([p, r], k) => {
    const read = (exactHeights[k] - y0) / (y1 - y0);
    assert.ok(Math.abs(read - r) < 0.001, `R(${p}) drawn as ${read}, exactly ${r}`);
  });
  assert.notDeepEqual(exactHeights, monteCarloHeights);

  await field("Explorer sizes").fill("12");
  await field("Trials").fill("20");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "20 trials done." }).waitFor();
  assert.equal(await page.locator("#curve svg polyline[stroke-dasharray]").count(), 0);
  assert.equal(await page.locator("#exact-note").isVisible(), true);
  assert.equal(
    (await page.locator("#exact-note").textContent()).trim(),
    "The exact curve is shown up to 10 × 10.",
  );
  assert.equal(await figure("Exact mean threshold"), "not computed above 10 × 10");
});

test("Cancel stops a long run, keeps the trials that finished, and the explorer can run again", async () => {
  await field("Explorer sizes").fill("512");
  await field("Trials").fill("100000");
  await button("Run").click();
  await page.waitForFunction(() => document.getElementById("explorer-progress").value > 0);
  assert.equal(await button("Run").isDisabled(), true);
  assert.equal(await field("Explorer sizes").evaluate((input) => input.readOnly), true, "locked");
  // The running mean is shown while the trials come in, to its error's place.
  assert.match(await figure("Mean threshold"), /^0\.\d+$/);
  await button("Cancel").click();
  const stopped = page.locator("#explorer-status").filter({ hasText: /^Cancelled after/ });
  await stopped.waitFor();
  const text = await stopped.textContent();
  const [, finished] = text.match(
    /^Cancelled after ([\d,]+) trials?: the figures are those of the trials that finished\.$/,
  );
  const value = await page.locator("#explorer-progress").evaluate((bar) => bar.value);
  await page.waitForTimeout(400);
  assert.equal(
    await page.locator("#explorer-progress").evaluate((bar) => bar.value),
    value,
    "no progress after Cancel",
  );
  assert.equal(await button("Cancel").isDisabled(), true);
  assert.equal(await field("Explorer sizes").evaluate((input) => input.readOnly), false);
  // The figures are those of the finished trials, as the command gives them for as many.
  const trials = finished.replaceAll(",", "");
  const native512 = native("percolation-stats", ["512", trials, "--seed", "592746", "--curve"]);
  const row = (label) => native512.match(new RegExp(`^${label} +(.*)$`, "m"))[1];
  assert.equal(await figure("Mean threshold"), row("mean threshold"));

  await field("Explorer sizes").fill("8");
  await field("Trials").fill("20");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "20 trials done." }).waitFor();
  assert.match(await figure("Mean threshold"), /^0\.\d+$/);
});

test("a 1024 x 1024 grid fills and percolates", async () => {
  await newGrid(1024);
  await field("Speed").fill("60");
  await setField("Fraction p", "0.58");
  await button("Fill to p").click();
  await waitForFigure("Open sites", Math.ceil(0.58 * 1024 * 1024).toLocaleString("en"));
  await button("Random fill").click();
  await status().filter({ hasText: "Percolates" }).waitFor({ timeout: 60000 });
  const colours = new Set(await cellColours(64)); // a sample of 64 x 64 cells
  assert.ok(colours.has("spanning") && colours.has("closed"), [...colours].join(" "));
});

test("controls and figures have their accessible names", async () => {
  for (const name of ["Random fill", "Step", "Fill to p", "Reset", "Run", "Cancel"]) {
    assert.equal(await button(name).count(), 1, name);
  }
  for (const label of [
    "Grid size",
    "Compression",
    "Seed",
    "Trial",
    "Speed",
    "Explorer sizes",
    "p values",
    "Trials",
    "Explorer seed",
    "Boundary",
    "Lattice",
    "Model",
    "Observables",
    "Fit correction",
    "Explorer progress",
    "Open sites",
    "Groups",
    "Largest group",
    "Longest path",
    "compareCount",
    "accessCount",
    "Mean threshold",
    "Standard deviation",
    "95% confidence",
    "Grid",
  ]) {
    assert.equal(await field(label).count(), 1, label);
  }
  assert.equal(await status().count(), 1);
});

// Starts recording the gaps between animation frames in the page; stop() gives the longest, ms.
async function frameGaps() {
  await page.evaluate(() => {
    const gaps = { last: performance.now(), longest: 0, running: true };
    window.frameGapsRecord = gaps;
    const tick = (time) => {
      if (!gaps.running) {
        return;
      }
      gaps.longest = Math.max(gaps.longest, time - gaps.last);
      gaps.last = time;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  return {
    stop: () =>
      page.evaluate(() => {
        window.frameGapsRecord.running = false;
        return Math.round(window.frameGapsRecord.longest);
      }),
  };
}

// Generous waits for the 1024 x 1024 grid on a machine shared with other work.
const SLOW = 300000;

const settled = () =>
  page.waitForFunction(() => document.getElementById("figures-note").textContent === "", null, {
    timeout: SLOW,
  });

test("at 1024 x 1024, Compression off, every action runs in slices; Pause and Resume", async (t) => {
  const n = 1024;
  const cells = n * n;
  const gaps = {};
  const measure = async (name, action) => {
    const record = await frameGaps();
    await action();
    gaps[name] = await record.stop();
  };

  await measure("size change", async () => {
    await setField("Grid size", String(n));
    await status()
      .filter({ hasText: `0 of ${cells.toLocaleString("en")} cells open` })
      .waitFor();
  });
  await field("Speed").fill("50"); // 100 000 cells a second: the pause comes before percolation
  const fill = page.getByRole("button", { name: /^(Random fill|Pause|Resume)$/ });
  await measure("random fill, then Pause", async () => {
    await fill.click();
    assert.equal(await fill.textContent(), "Pause");
    assert.equal(await fill.getAttribute("aria-pressed"), "true");
    await page.waitForTimeout(600);
    await fill.click();
  });
  assert.equal(await fill.textContent(), "Resume");
  const paused = await figure("Open sites");
  assert.notEqual(paused, "0");
  await page.waitForTimeout(300);
  assert.equal(await figure("Open sites"), paused, "nothing opens while paused");

  await field("Speed").fill("60");
  await measure("random fill to percolation", async () => {
    await fill.click();
    await status().filter({ hasText: "Percolates" }).waitFor({ timeout: SLOW });
  });
  assert.equal(await fill.textContent(), "Random fill");
  const atPercolation = await figure("Open sites");
  await fill.click(); // late: the fill has ended
  assert.match(await page.locator("#notice").textContent(), /percolates already/);
  await page.waitForTimeout(200);
  assert.equal(await figure("Open sites"), atPercolation, "no fill past percolation");
  await measure("figures catching up", settled);

  await measure("Fill to p = 0.65", async () => {
    await setField("Fraction p", "0.65");
    await button("Fill to p").click();
    await waitForFigure("Open sites", Math.ceil(0.65 * cells).toLocaleString("en"), SLOW);
    await settled();
  });
  await measure("slider to 1 and back to 0.3", async () => {
    await field("Fraction open").fill("1");
    await waitForFigure("Open sites", cells.toLocaleString("en"), SLOW);
    // A long count says how long it has left (once it said nothing for minutes).
    await page.waitForFunction(
      () => /, about \d+ (s|min) left; /.test(document.getElementById("figures-note").textContent),
      null,
      { timeout: 10000 },
    );
    await field("Fraction open").fill("0.3");
    await waitForFigure("Open sites", Math.ceil(0.3 * cells).toLocaleString("en"), SLOW);
    await settled();
  });
  await measure("Compression on: replaying the openings", async () => {
    await field("Compression").check();
    await settled();
  });
  await field("Compression").uncheck();
  await measure("Compression off: replaying the openings", settled);
  await measure("Reset", async () => {
    await button("Reset").click();
    await waitForFigure("Open sites", "0", SLOW);
  });
  // The new grid's figures follow, and a Step is counted. Once, a Reset a while after the
  // figures had settled left every slice the least work time (the old grid's slow figures
  // were due, and never read), too little to build the console grid: the old grid's figures
  // stayed and "Counting: ... replayed 0 of 1 opening" never ended.
  await field("Fraction open").fill("0.6");
  await waitForFigure("Open sites", Math.ceil(0.6 * cells).toLocaleString("en"), SLOW);
  await settled();
  await page.waitForTimeout(1000);
  await button("Reset").click();
  await waitForFigure("Open sites", "0", SLOW);
  await button("Step").click();
  await waitForFigure("Open sites", "1");
  const [gridSeed, trial] = [await field("Seed").inputValue(), await field("Trial").inputValue()];
  const expected = JSON.parse(
    native("tests/grid_reference", [], `grid ${n} 0 ${gridSeed} ${trial}\nstep\n`)
      .trim()
      .split("\n")
      .at(-1),
  );
  for (const [label, value] of [
    ["Groups", expected.groups],
    ["Largest group", expected.largest],
    ["Longest path", expected.longest],
    ["compareCount", expected.compare],
    ["accessCount", expected.access],
  ]) {
    await waitForFigure(label, value.toLocaleString("en"), 5000);
  }
  assert.equal(await page.locator("#figures-note").textContent(), "");
  for (const [name, gap] of Object.entries(gaps)) {
    t.diagnostic(`longest frame gap, ${name}: ${gap} ms`);
  }
});

test("a fill to p shows its progress and Stop ends it; actions that can do nothing say so", async () => {
  await newGrid(1024);
  await field("Fraction p").fill("0.9");
  await page.evaluate(() => {
    window.statusTexts = [];
    const status = document.getElementById("status");
    new MutationObserver(() => window.statusTexts.push(status.textContent)).observe(status, {
      childList: true,
      characterData: true,
      subtree: true,
    });
    // Both in one task, so no frame runs between them.
    document.getElementById("fill-to-p").click();
    window.stopWasEnabled = !document.getElementById("stop").disabled;
    document.getElementById("stop").click();
  });
  assert.equal(await page.evaluate(() => window.stopWasEnabled), true);
  assert.equal(await button("Stop").isDisabled(), true);
  await page.waitForTimeout(200);
  assert.equal(await figure("Open sites"), "0", "stopped before it opened anything");

  await button("Fill to p").click();
  await waitForFigure("Open sites", Math.ceil(0.9 * 1024 * 1024).toLocaleString("en"));
  const texts = await page.evaluate(() => window.statusTexts);
  assert.ok(
    texts.some((text) => /Filling to 943,719 open…$/.test(text)),
    texts.join("\n"),
  );

  await newGrid(2);
  await setField("Fraction p", "1");
  await button("Fill to p").click();
  await waitForFigure("Open sites", "4");
  const notices = [
    ["Step", /Every cell is open already/],
    ["Random fill", /Every cell is open already/],
  ];
  for (const [name, line] of notices) {
    await button(name).click();
    assert.match(await page.locator("#notice").textContent(), line, name);
  }
  await setField("Fraction p", "0.5");
  await button("Fill to p").click();
  assert.match(
    await page.locator("#notice").textContent(),
    /^4 cells open already, at least p = 0.5/,
  );
  assert.equal(await figure("Open sites"), "4");
});

test("the status region changes at most about once a second during a fill", async () => {
  await newGrid(128);
  await field("Speed").fill("30"); // 1 000 cells a second: a change every frame
  await page.evaluate(() => {
    window.statusChanges = 0;
    new MutationObserver(() => (window.statusChanges += 1)).observe(
      document.getElementById("status"),
      { childList: true, characterData: true, subtree: true },
    );
  });
  await button("Random fill").click();
  await page.waitForTimeout(3000);
  await button("Pause").click();
  const changes = await page.evaluate(() => window.statusChanges);
  // The start, three seconds of fill, the pause.
  assert.ok(changes >= 2 && changes <= 6, `${changes} changes`);
});

test("the Fraction open slider shows the first cells of the trial's order, up and down", async () => {
  const n = 32;
  const cells = n * n;
  const { counts } = JSON.parse(
    native("percolation-stats", [String(n), "3", "--seed", "31", "--json", "--counts"]),
  );
  const count = counts[2];
  await newGrid(n, { seed: "31", trial: "2" });
  const slider = field("Fraction open");
  assert.equal(await slider.getAttribute("role"), null, "a range input is a slider by itself");
  assert.equal(await page.getByRole("slider", { name: "Fraction open" }).count(), 1);
  await clickCell(n, 0, 0); // opened by hand: the slider shows the order's cells alone
  // It says so, and Undo opens the hand's cell again (once it closed it without a word).
  await slider.fill(String(count / cells));
  await waitForFigure("Open sites", count.toLocaleString("en"));
  assert.match(
    await page.locator("#notice").textContent(),
    /shows the first cells of the trial's order alone: it closed the 1 cell opened by hand/,
  );
  await button("Undo").click();
  await waitForFigure("Open sites", "1");
  assert.notEqual((await cellColours(n))[0], "closed");
  assert.equal(await button("Undo").isVisible(), false);
  for (const [k, percolates] of [
    [count, true],
    [count - 1, false],
    [cells, true],
    [count, true],
  ]) {
    await slider.fill(String(k / cells));
    await waitForFigure("Open sites", k.toLocaleString("en"));
    const text = await status().textContent();
    if (percolates) {
      assert.match(text, new RegExp(`first did with ${count.toLocaleString("en")} of`), `${k}`);
    } else {
      assert.match(text, /Does not percolate yet/, `${k}`);
    }
  }
  const shown = await cellColours(n);
  // The same cells as Fill to p from an empty grid.
  await button("Reset").click();
  await waitForFigure("Open sites", "0");
  await setField("Fraction p", String(count / cells));
  await button("Fill to p").click();
  await waitForFigure("Open sites", count.toLocaleString("en"));
  assert.deepEqual(await cellColours(n), shown);

  // Moved before the new grid's frame, the slider acts on the new grid, not on the old one.
  await page.evaluate(() => {
    document.getElementById("grid-size").value = "8";
    document.getElementById("reset").click();
    const fraction = document.getElementById("fraction");
    fraction.value = "0.5";
    fraction.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await waitForFigure("Open sites", "32");
});

test("Colour clusters: each cluster its own colour, one after a join; off draws as before", async () => {
  await newGrid(6);
  await field("Colour clusters").check();
  for (const [row, col] of [
    [2, 0],
    [2, 2],
    [2, 3],
  ]) {
    await clickCell(6, row, col);
  }
  await waitForFigure("Open sites", "3");
  let colours = await cellColours(6);
  const [a, b, c] = [colours[12], colours[14], colours[15]];
  assert.notEqual(a, colours[0], "open cells are not drawn as closed");
  assert.equal(b, c, "one cluster, one colour");
  assert.notEqual(a, b, "two clusters, two colours");
  await clickCell(6, 2, 1);
  await waitForFigure("Open sites", "4");
  colours = await cellColours(6);
  assert.equal(new Set(colours.slice(12, 16)).size, 1, "after the join, one colour");
  assert.notEqual(colours[12], "closed");
  await field("Colour clusters").uncheck();
  assert.deepEqual((await cellColours(6)).slice(12, 16), ["open", "open", "open", "open"]);
});

test("the forest stands beside the grid, fits its box and lights a cell's path to its root", async () => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await newGrid(8);
  await field("Fraction open").fill("0.5");
  await waitForFigure("Open sites", "32");
  await eventually(() => page.locator("#forest g.node").count(), 66);
  const boxes = await page.evaluate(() => {
    const rect = (element) => element.getBoundingClientRect().toJSON();
    return {
      grid: rect(document.getElementById("grid")),
      forest: rect(document.getElementById("forest")),
      nodes: [...document.querySelectorAll("#forest g.node")].map(rect),
    };
  });
  assert.ok(boxes.forest.left >= boxes.grid.right, "beside the grid");
  assert.ok(boxes.forest.top < boxes.grid.bottom);
  assert.equal(boxes.nodes.length, 66);
  for (const node of boxes.nodes) {
    assert.ok(
      node.left >= boxes.forest.left - 1 &&
        node.right <= boxes.forest.right + 1 &&
        node.top >= boxes.forest.top - 1 &&
        node.bottom <= boxes.forest.bottom + 1,
      `a node at ${JSON.stringify(node)} is outside ${JSON.stringify(boxes.forest)}`,
    );
  }
  assert.ok(boxes.grid.bottom <= 800, "the whole grid on screen at 1280 x 800");
  assert.match(
    await page.locator('#forest g.node[data-element="9"] title').textContent(),
    /^9 \(1, 1\): parent/,
  );

  // Hovering a cell lights its node and each node up to the root.
  const point = await cellPoint(8, 7, 7);
  await page.locator("#grid").hover({ position: point });
  const lit = await page
    .locator("#forest g.node.lit")
    .evaluateAll((nodes) => nodes.map((node) => Number(node.dataset.element)));
  const parents = await page
    .locator("#parents tbody tr")
    .evaluateAll((rows) => rows.map((row) => Number(row.cells[1].textContent)));
  const path = [63];
  while (parents[path.at(-1)] !== path.at(-1)) {
    path.push(parents[path.at(-1)]);
  }
  assert.deepEqual(
    lit.sort((x, y) => x - y),
    path.sort((x, y) => x - y),
  );
  // The lit path is in the focus colour, its root too; an unlit root keeps the root's ring.
  // (The base rule for a node's ring once won, so every lit node looked like a root.)
  const ring = (selector) =>
    page
      .locator(`#forest ${selector} circle`)
      .first()
      .evaluate((circle) => {
        const style = getComputedStyle(circle);
        return { stroke: style.stroke, width: style.strokeWidth, fill: style.fill };
      });
  const focusColour = "rgb(232, 23, 93)";
  for (const at of path) {
    assert.equal((await ring(`g.node[data-element="${at}"]`)).stroke, focusColour, `${at}`);
  }
  assert.notEqual((await ring("g.node.root:not(.lit)")).stroke, focusColour);
  assert.equal((await ring("g.node.root:not(.lit)")).width, "2.5px");
  // From the keyboard: the forest steps through its elements, each lit with its path and cell.
  await page.locator("#forest").focus();
  for (let k = 0; k < 10; k += 1) {
    await page.locator("#forest").press("ArrowRight");
  }
  assert.match(await page.locator("#forest-announcement").textContent(), /^9 \(1, 1\): parent \d+/);
  assert.equal(await page.locator('#forest g.node.lit[data-element="9"]').count(), 1);

  // The last opening's changes are marked: a closed cell beside an open one joins its tree.
  const colours = await cellColours(8);
  const next = colours.findIndex(
    (colour, i) => colour === "closed" && i >= 8 && colours[i - 8] !== "closed",
  );
  await clickCell(8, Math.floor(next / 8), next % 8);
  await waitForFigure("Open sites", "33");
  await page.waitForFunction(() => document.querySelectorAll("#forest .changed").length > 0);
  // A change shows: a dashed orange ring on its node's own fill, and orange arrowheads.
  await page.mouse.move(0, 0);
  const changedNode = await ring("g.node.changed:not(.virtual):not(.lit)");
  assert.equal(changedNode.stroke, "rgb(199, 119, 0)");
  const kind = await page
    .locator("#forest g.node.changed:not(.virtual):not(.lit)")
    .first()
    .evaluate((group) => (group.classList.contains("open") ? "open" : "closed"));
  assert.equal(changedNode.fill, (await ring(`g.node.${kind}:not(.changed)`)).fill);
  for (const marker of await page
    .locator("#forest line.arrow.changed:not(.lit)")
    .evaluateAll((lines) => lines.map((line) => line.getAttribute("marker-end")))) {
    assert.equal(marker, "url(#arrowhead-changed)");
  }
});

test("the forest's note says what T and B joined mean on a 1 × 1 grid and after percolation", async () => {
  const note = () => page.locator("#forest-note").textContent();
  await newGrid(1);
  await page.waitForFunction(() =>
    /On a 1 × 1 grid/.test(document.getElementById("forest-note").textContent),
  );
  assert.match(await status().textContent(), /Does not percolate yet/);
  // A column spans a 3 x 3 grid; (2, 2) is open, on the bottom row, and reached by no open path.
  await newGrid(3);
  for (const [row, col] of [
    [0, 0],
    [1, 0],
    [2, 2],
    [2, 0],
  ]) {
    await clickCell(3, row, col);
  }
  await status().filter({ hasText: "Percolates" }).waitFor();
  await page.waitForFunction(() =>
    /backwash/.test(document.getElementById("forest-note").textContent),
  );
  assert.doesNotMatch(await note(), /1 × 1/);
  assert.equal((await cellColours(3))[8], "open", "open, not full");
});

test("the definition of compareCount works its example as the grid counts it", async () => {
  const worked = await page.locator(".worked-count").textContent();
  const [without, withIt] = worked.match(/\d+/g);
  for (const [compression, expected] of [
    [false, without],
    [true, withIt],
  ]) {
    await newGrid(5, { compression });
    await clickCell(5, 0, 2);
    await clickCell(5, 1, 2);
    await waitForFigure("Open sites", "2");
    await waitForFigure("compareCount", expected);
  }
});

test("as first loaded at 1366 x 768 and 1920 x 1080 the whole grid is on screen", async () => {
  // The grid was fitted before the text above it had filled in: its bottom 14 px were cut.
  for (const [width, height] of [
    [1366, 768],
    [1920, 1080],
  ]) {
    await page.setViewportSize({ width, height });
    await page.goto(`${origin}/`);
    await page.getByRole("status").filter({ hasText: "percolate" }).waitFor();
    await twoFrames();
    const bottom = await page.evaluate(
      () => document.getElementById("grid").getBoundingClientRect().bottom,
    );
    assert.ok(bottom <= height, `${width} x ${height}: the grid ends at ${bottom}`);
  }
});

test("as first loaded at 1280 x 800 the forest is drawn beside the whole grid", async () => {
  // The first grid was 16 x 16, whose forest is not drawn: a first visit saw an empty box.
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${origin}/`);
  await page.getByRole("status").filter({ hasText: "percolate" }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll("#forest g.node").length === 66);
  const [grid, forest] = await page.evaluate(() =>
    ["grid", "forest"].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()),
  );
  assert.ok(grid.bottom <= 800 && forest.bottom <= 800 && forest.left >= grid.right);
});

test("on a phone nothing scrolls sideways, the explorer's table of sizes included", async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  // The grid comes first, as wide as the screen (it was 202 of 358 px, starting at y = 696).
  await twoFrames();
  const grid = await page.evaluate(() =>
    document.getElementById("grid").getBoundingClientRect().toJSON(),
  );
  assert.ok(grid.width >= 340 && grid.top < 300, JSON.stringify(grid));
  await field("Explorer sizes").fill("8,12,16");
  await field("Trials").fill("20");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "60 trials done." }).waitFor();
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 390, `the page is ${width} px wide`);
});

// axe-core's serious and critical findings on the page as it is now.
async function accessibilityViolations() {
  await page.addScriptTag({ path: axePath });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map(({ id, impact, nodes }) => ({
      id,
      impact,
      targets: nodes.map((node) => node.target.join(" ")),
    }));
  });
  return violations.filter(({ impact }) => impact === "serious" || impact === "critical");
}

test("axe-core finds no serious or critical violation in any of the page's states", async () => {
  const states = {
    "as loaded": async () => {},
    "an 8 x 8 grid percolating, its forest drawn, clusters in colour": async () => {
      await newGrid(8);
      await field("Fraction open").fill("0.9");
      await status().filter({ hasText: "Percolates" }).waitFor();
      await field("Colour clusters").check();
      await page.locator("details.definitions").first().locator("summary").click();
      await page.locator("details.parents-box summary").click();
    },
    "bad input shown": async () => {
      await setField("Grid size", "0");
      await setField("Fraction p", "2");
      await button("Fill to p").click();
    },
    "projector, 30 cells open: the variants' forests wider than their boxes": async () => {
      await page.goto(`${origin}/#n=8&k=30&projector=1`);
      await status().filter({ hasText: "percolate" }).waitFor();
    },
    "a random fill running at 1024": async () => {
      await setField("Grid size", "1024");
      await button("Random fill").click();
    },
    "the explorer's results": async () => {
      await field("Explorer sizes").fill("8");
      await field("Trials").fill("20");
      await button("Run").click();
      await page.locator("#explorer-status").filter({ hasText: "20 trials done." }).waitFor();
    },
    "the threshold estimate, the trials field unused, a p value refused": async () => {
      await field("Explorer sizes").fill("8:40,12:30");
      await field("p values").fill("0.59");
      await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("periodic");
      await button("Run").click();
      await page.locator("#explorer-status").filter({ hasText: "70 trials done." }).waitFor();
      await field("p values").fill("2");
      await button("Run").click();
    },
  };
  for (const [name, reach] of Object.entries(states)) {
    await reach();
    assert.deepEqual(await accessibilityViolations(), [], name);
  }
});

// Pixels of the focus ring's white in the grid's top left corner (no cell is pure white).
async function focusPixels() {
  await twoFrames();
  return page.locator("#grid").evaluate((canvas) => {
    const copy = document.createElement("canvas");
    copy.width = 30;
    copy.height = 30;
    const context = copy.getContext("2d", { willReadFrequently: true });
    context.drawImage(canvas, 0, 0);
    const data = context.getImageData(0, 0, 30, 30).data;
    let count = 0;
    for (let i = 0; i < data.length; i += 4) {
      count += data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255 ? 1 : 0;
    }
    return count;
  });
}

test("keys move the focus cell by cells, rows and the grid's edges; the focus cell is announced", async () => {
  const n = 1024;
  await newGrid(n);
  const canvas = page.locator("#grid");
  await canvas.focus();
  const announced = () => page.locator("#cell-announcement").textContent();
  for (const [key, text] of [
    ["End", "Row 0, column 1023: closed"],
    ["PageDown", "Row 102, column 1023: closed"],
    ["Home", "Row 102, column 0: closed"],
    ["ArrowRight", "Row 102, column 1: closed"],
    ["PageUp", "Row 0, column 1: closed"],
  ]) {
    await canvas.press(key);
    assert.equal(await announced(), text, key);
  }
  await canvas.press("Enter");
  await page.waitForFunction(() =>
    /column 1: full$/.test(document.getElementById("cell-announcement").textContent),
  );
  // The focus ring shows at 1024 (cells under a pixel wide): pixels of its white near it.
  const ringPixels = await focusPixels();
  assert.ok(ringPixels > 10, `${ringPixels} focus pixels`);
  // A mouse click hides it.
  await clickCell(n, 500, 500);
  await waitForFigure("Open sites", "2");
  const after = await focusPixels();
  assert.equal(after, 0);
});

test("on a touch screen a tap opens a cell, a swipe does not unless Draw is on", async () => {
  const context = await browser.newContext({
    hasTouch: true,
    viewport: { width: 800, height: 900 },
  });
  const touchPage = await context.newPage();
  try {
    await touchPage.goto(`${origin}/`);
    await touchPage.getByRole("status").filter({ hasText: "percolate" }).waitFor();
    const canvas = touchPage.locator("#grid");
    const open = () => touchPage.locator("#open-sites").textContent();
    const box = await canvas.boundingBox();
    const swipe = async () => {
      const client = await context.newCDPSession(touchPage);
      const at = (y) => [{ x: box.x + box.width / 2, y: box.y + y }];
      await client.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: at(40) });
      for (let y = 60; y <= 200; y += 20) {
        await client.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: at(y) });
      }
      await client.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      await client.detach();
    };
    assert.equal(
      await canvas.evaluate((element) => getComputedStyle(element).touchAction),
      "pan-x pan-y",
    );
    await swipe();
    await touchPage.waitForTimeout(200);
    assert.equal(await open(), "0", "a swipe scrolls");
    await canvas.tap({ position: { x: 5, y: 5 } });
    await touchPage.waitForFunction(
      () => document.getElementById("open-sites").textContent === "1",
    );
    await touchPage.getByLabel("Draw", { exact: true }).check();
    assert.equal(await canvas.evaluate((element) => getComputedStyle(element).touchAction), "none");
    await swipe();
    await touchPage.waitForFunction(
      () => Number(document.getElementById("open-sites").textContent) > 3,
    );
  } finally {
    await context.close();
  }
});

test("the address reproduces the grid, its figures and its status, and the explorer's fields", async () => {
  await newGrid(12, { compression: true, seed: "8", trial: "3" });
  await field("Colour clusters").check();
  await field("Fraction open").fill(String(40 / 144));
  await waitForFigure("Open sites", "40");
  await button("Step").click();
  for (const [row, col] of [
    [0, 0],
    [5, 5],
    [11, 11],
  ]) {
    await clickCell(12, row, col);
  }
  await button("Step").click();
  await field("Explorer sizes").fill("20");
  await field("Trials").fill("30");
  // The other controls too (the address once left them out).
  await field("Speed").fill("45");
  await field("Fraction p").fill("0.7");
  await field("Draw").check();
  await settled();
  const read = async () => ({
    status: await status().textContent(),
    figures: await page
      .locator(".figures td")
      .evaluateAll((cells) => cells.map((cell) => cell.textContent)),
    colours: await cellColours(12),
    fields: await page
      .locator("input")
      .evaluateAll((inputs) =>
        inputs.map((input) => `${input.id}=${input.value}:${input.checked}`),
      ),
  });
  const before = await read();
  const context = await browser.newContext({ permissions: ["clipboard-read", "clipboard-write"] });
  const copied = await context.newPage();
  try {
    page.on("dialog", () => {});
    await button("Copy link").click();
    await page.locator("#notice").filter({ hasText: "Link copied" }).waitFor();
    const link = await page.evaluate(() =>
      navigator.clipboard.readText().catch(() => location.href),
    );
    assert.equal(link, page.url());
    assert.match(
      link,
      /#n=12&seed=8&trial=3&compression=1&clusters=1&speed=45&fill-p=0.7&draw=1&k=4\d&open=/,
    );
    const original = page;
    page = copied;
    await page.goto(link);
    await status().filter({ hasText: "percolate" }).waitFor();
    await settled();
    assert.deepEqual(await read(), before);
    // The next Step goes on where the original's would.
    await button("Step").click();
    page = original;
    await button("Step").click();
    assert.deepEqual(
      await cellColours(12),
      await (async () => {
        page = copied;
        const colours = await cellColours(12);
        page = original;
        return colours;
      })(),
    );
  } finally {
    await context.close();
  }
});

test("the address keeps a paused fill: the copy reads Resume and goes on alike", async () => {
  await newGrid(16);
  await field("Speed").fill("20");
  const fill = page.getByRole("button", { name: /^(Random fill|Pause|Resume)$/ });
  await fill.click();
  await page.waitForFunction(() => Number(document.getElementById("open-sites").textContent) > 3);
  await fill.click();
  assert.equal(await fill.textContent(), "Resume");
  await settled();
  await page.waitForFunction(() => /paused=1/.test(location.hash));
  const open = await figure("Open sites");
  const copy = await browser.newPage();
  try {
    await copy.goto(page.url());
    await copy.getByRole("status").filter({ hasText: "percolate" }).waitFor();
    const copyFill = copy.getByRole("button", { name: /^(Random fill|Pause|Resume)$/ });
    assert.equal(await copyFill.textContent(), "Resume");
    assert.equal((await copy.locator("#open-sites").textContent()).trim(), open);
  } finally {
    await copy.close();
  }
});

test("an address that does not fit says so and shows what it can", async () => {
  await page.goto("about:blank");
  await page.goto(`${origin}/#n=4&seed=1&trial=0&k=99`);
  await status().filter({ hasText: "percolate" }).waitFor();
  assert.match(await page.locator("#notice").textContent(), /do not all fit this grid/);
  await page.goto("about:blank");
  await page.goto(`${origin}/#n=abc`);
  await status().filter({ hasText: "percolate" }).waitFor();
  assert.equal(
    (await page.locator("#grid-size-error").textContent()).trim(),
    "Grid size must be a whole number from 1 to 1024.",
  );
});

async function downloaded(name) {
  const [file] = await Promise.all([page.waitForEvent("download"), button(name).click()]);
  const { readFile } = await import("node:fs/promises");
  return { name: file.suggestedFilename(), content: await readFile(await file.path()) };
}

test("downloads: the grid as PNG, the curve as SVG, the results as CSV and as the command's JSON", async () => {
  await newGrid(6, { seed: "5" });
  await field("Fraction open").fill("0.5");
  await waitForFigure("Open sites", "18");
  const png = await downloaded("Download grid (PNG)");
  assert.equal(png.name, "percolation-6-seed-5-trial-0.png");
  // Read back in the page: one pixel a cell, the colours of the canvas.
  const pixels = await page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    const result = [];
    for (let i = 0; i < data.length; i += 4) {
      result.push([data[i], data[i + 1], data[i + 2]]);
    }
    return { width: image.width, result };
  }, png.content.toString("base64"));
  assert.equal(pixels.width, 6);
  const names = pixels.result.map(
    (rgb) => Object.keys(COLOURS).find((key) => COLOURS[key].every((v, i) => v === rgb[i])) ?? "?",
  );
  assert.deepEqual(names, await cellColours(6));

  for (const disabled of ["Download JSON", "Download CSV", "Download curve (SVG)"]) {
    assert.equal(await button(disabled).isDisabled(), true, `${disabled} before a run`);
  }
  const [n, trials, seed] = ["10", "25", "123"];
  await field("Explorer sizes").fill(n);
  await field("Trials").fill(trials);
  await field("Explorer seed").fill(seed);
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "25 trials done." }).waitFor();

  const json = await downloaded("Download JSON");
  assert.equal(json.name, "percolation-stats-10-25-seed-123.json");
  const nativeJson = native("percolation-stats", [
    n,
    trials,
    "--seed",
    seed,
    "--json",
    "--curve",
    "--counts",
    "--points",
    "401",
  ]);
  // Byte for byte, but for the time and the threads, which are the run's own.
  const steady = (text) =>
    text.replace(/"seconds":[^,}]+/g, '"seconds":S').replace(/"threads":\d+/g, '"threads":T');
  assert.equal(steady(json.content.toString()), steady(nativeJson));

  const csv = (await downloaded("Download CSV")).content.toString().trim().split("\n");
  const { counts } = JSON.parse(nativeJson);
  assert.equal(csv[0], "n,trial,open_cells,fraction");
  assert.deepEqual(
    csv.slice(1).map((line) => Number(line.split(",")[2])),
    counts,
  );
  assert.equal(csv[1], `10,0,${counts[0]},${counts[0] / 100}`);

  const svg = await downloaded("Download curve (SVG)");
  assert.equal(svg.name, "percolation-stats-10-25-seed-123.svg");
  const { mkdtempSync, readFileSync, rmSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const { join } = await import("node:path");
  const folder = mkdtempSync(join(tmpdir(), "plot-"));
  try {
    native("percolation-stats", [
      n,
      trials,
      "--seed",
      seed,
      "--points",
      "401",
      "--plot",
      join(folder, "curve.svg"),
    ]);
    assert.equal(svg.content.toString(), readFileSync(join(folder, "curve.svg"), "utf8"));
  } finally {
    rmSync(folder, { recursive: true });
  }
});

test("several explorer sizes: a row of figures for each, one plot, the command's JSON", async () => {
  const [sizes, trials, seed] = ["8,16", "40", "9"];
  await field("Explorer sizes").fill(sizes);
  await field("Trials").fill(trials);
  await field("Explorer seed").fill(seed);
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "80 trials done." }).waitFor();
  const rows = await page
    .locator("#sizes-table tbody tr")
    .evaluateAll((all) => all.map((row) => [...row.cells].map((cell) => cell.textContent)));
  for (const [k, n] of ["8", "16"].entries()) {
    const text = native("percolation-stats", [n, trials, "--seed", seed]);
    const value = (label) => text.match(new RegExp(`^${label} +(.*)$`, "m"))[1];
    assert.deepEqual(rows[k].slice(0, 5), [
      `${n} × ${n}`,
      trials,
      value("mean threshold"),
      value("std deviation"),
      value("95% confidence"),
    ]);
  }
  // The exact mean for 8 × 8 only; the plot has its exact curve and the page says why 16 has
  // none.
  const exactMean = JSON.parse(native("percolation-exact", ["8", "--json"])).mean.toFixed(6);
  assert.match(
    rows[0][6],
    new RegExp(`^${exactMean}, [+−]\\d\\.\\d{6} \\([+−][\\d.]+ standard errors\\)$`),
  );
  assert.equal(rows[1][6], "");
  assert.equal(await page.locator("#curve svg polyline[stroke-dasharray]").count(), 1);
  assert.ok((await page.locator("#curve svg text").allTextContents()).includes("exact, 8 × 8"));
  assert.equal(await page.locator("#exact-note").isVisible(), true);
  assert.deepEqual(await page.locator("#curve-table thead th").allTextContents(), [
    "p",
    "R(p), 8 × 8",
    "error",
    "R(p), 16 × 16",
    "error",
  ]);
  const json = await downloaded("Download JSON");
  const nativeJson = native("percolation-stats", [
    sizes,
    trials,
    "--seed",
    seed,
    "--json",
    "--curve",
    "--counts",
    "--points",
    "401",
  ]);
  const steady = (text) =>
    text.replace(/"seconds":[^,}]+/g, '"seconds":S').replace(/"threads":\d+/g, '"threads":T');
  assert.equal(steady(json.content.toString()), steady(nativeJson));
  const svg = await downloaded("Download curve (SVG)");
  const { mkdtempSync, readFileSync, rmSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const { join } = await import("node:path");
  const folder = mkdtempSync(join(tmpdir(), "plot-"));
  try {
    native("percolation-stats", [
      sizes,
      trials,
      "--seed",
      seed,
      "--points",
      "401",
      "--plot",
      join(folder, "c.svg"),
    ]);
    assert.equal(svg.content.toString(), readFileSync(join(folder, "c.svg"), "utf8"));
  } finally {
    rmSync(folder, { recursive: true });
  }

  await field("Explorer sizes").fill("8,8");
  await button("Run").click();
  assert.equal(
    (await page.locator("#explorer-size-error").textContent()).trim(),
    "Explorer sizes must be one to 8 different whole numbers from 1 to 2048, separated by commas.",
  );
});

test("the explorer on the torus with the observables: the command's figures, plot and files", async () => {
  const [n, trials, seed] = ["12", "20", "77"];
  await field("Explorer sizes").fill(n);
  await field("Trials").fill(trials);
  await field("Explorer seed").fill(seed);
  await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("periodic");
  await page.getByRole("checkbox", { name: "Observables" }).check();
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "20 trials done." }).waitFor();

  const args = [n, trials, "--seed", seed, "--boundary", "periodic", "--observables"];
  const text = native("percolation-stats", [...args, "--curve", "--points", "401"]);
  const value = (label) => text.match(new RegExp(`^${label} +(.*)$`, "m"))[1];
  const mean = "mean fraction open at first wrap";
  assert.equal(await figure("Mean fraction open at first wrap"), value(mean));
  assert.equal(await figure("Standard deviation"), value("std deviation"));
  assert.equal(await figure("95% confidence"), value("95% confidence"));
  // The command's tables, the wrapping curve's (each R with its error) then the observables',
  // each of 401 rows.
  const printedRows = (columns) =>
    text
      .split("\n")
      .map((line) => line.trim().split(/ {2,}/))
      .filter((cells) => cells.length === columns && cells.every((c) => /^\d+\.\d{6}$/.test(c)));
  const table = (id) =>
    page
      .locator(`#${id} tbody tr`)
      .evaluateAll((all) => all.map((row) => [...row.cells].map((cell) => cell.textContent)));
  assert.deepEqual(await page.locator("#curve-table thead th").allTextContents(), [
    "p",
    ...["R_h", "R_v", "R_e", "R_b"].flatMap((r) => [r, "error"]),
  ]);
  assert.deepEqual(await table("curve-table"), printedRows(9));
  assert.deepEqual(await table("observables-table"), printedRows(5));
  assert.equal(printedRows(9).length, 401);
  assert.equal(printedRows(5).length, 401);
  // R_e solid and R_b dashed over P and chi.
  assert.equal(await page.locator("#curve svg polyline[stroke-dasharray]").count(), 1);
  const labels = await page.locator("#curve svg text").allTextContents();
  for (const label of ["12 × 12, R_e", "12 × 12, R_b"]) {
    assert.ok(labels.includes(label), label);
  }

  const json = await downloaded("Download JSON");
  assert.equal(json.name, "percolation-stats-12-20-seed-77-periodic-observables.json");
  const nativeJson = native("percolation-stats", [
    ...args,
    "--json",
    "--curve",
    "--counts",
    "--points",
    "401",
  ]);
  const steady = (content) =>
    content.replace(/"seconds":[^,}]+/g, '"seconds":S').replace(/"threads":\d+/g, '"threads":T');
  assert.equal(steady(json.content.toString()), steady(nativeJson));
  const svg = await downloaded("Download curve (SVG)");
  const { mkdtempSync, readFileSync, rmSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const { join } = await import("node:path");
  const folder = mkdtempSync(join(tmpdir(), "plot-"));
  try {
    native("percolation-stats", [
      ...args,
      "--curve",
      "--points",
      "401",
      "--plot",
      join(folder, "c.svg"),
    ]);
    assert.equal(svg.content.toString(), readFileSync(join(folder, "c.svg"), "utf8"));
  } finally {
    rmSync(folder, { recursive: true });
  }

  // The choices are in the address, and opening it sets them.
  await page.waitForFunction(
    () => location.hash.includes("boundary=periodic") && location.hash.includes("observables=1"),
  );
  const copy = await browser.newPage();
  try {
    await copy.goto(page.url());
    await copy.getByRole("status").filter({ hasText: "percolate" }).waitFor();
    assert.equal(
      await copy.getByRole("combobox", { name: "Boundary", exact: true }).inputValue(),
      "periodic",
    );
    assert.equal(await copy.getByRole("checkbox", { name: "Observables" }).isChecked(), true);
  } finally {
    await copy.close();
  }

  // A long run on the torus: the choices are locked while it goes, and Cancel keeps the trials
  // that finished, the command's figures for as many.
  await field("Explorer sizes").fill("64");
  await field("Trials").fill("1000000");
  await page.getByRole("checkbox", { name: "Observables" }).uncheck();
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "of 1,000,000 trials done" }).waitFor();
  assert.equal(
    await page.getByRole("combobox", { name: "Boundary", exact: true }).isDisabled(),
    true,
  );
  assert.equal(await page.getByRole("checkbox", { name: "Observables" }).isDisabled(), true);
  await button("Cancel").click();
  await page.locator("#explorer-status").filter({ hasText: "Cancelled after" }).waitFor();
  const kept = JSON.parse((await downloaded("Download JSON")).content.toString());
  assert.ok(kept.trials > 0 && kept.trials < 1000000);
  const again = native("percolation-stats", [
    "64",
    String(kept.trials),
    "--seed",
    seed,
    "--boundary",
    "periodic",
  ]);
  assert.equal(
    await figure("Mean fraction open at first wrap"),
    again.match(/^mean fraction open at first wrap +(.*)$/m)[1],
  );
  assert.equal(
    await page.getByRole("combobox", { name: "Boundary", exact: true }).isDisabled(),
    false,
  );
});

test("several sizes on the torus: a row each with its mean fraction open at first wrap, R_e and R_b of each", async () => {
  const [sizes, trials, seed] = ["6,9", "15", "3"];
  await field("Explorer sizes").fill(sizes);
  await field("Trials").fill(trials);
  await field("Explorer seed").fill(seed);
  await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("periodic");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "30 trials done." }).waitFor();
  assert.equal(
    await page.locator("#sizes-table thead th").nth(2).textContent(),
    "mean fraction open at first wrap",
  );
  const rows = await page
    .locator("#sizes-table tbody tr")
    .evaluateAll((all) => all.map((row) => [...row.cells].map((cell) => cell.textContent)));
  for (const [k, n] of ["6", "9"].entries()) {
    const text = native("percolation-stats", [n, trials, "--seed", seed, "--boundary", "periodic"]);
    const value = (label) => text.match(new RegExp(`^${label} +(.*)$`, "m"))[1];
    assert.deepEqual(rows[k].slice(0, 4), [
      `${n} × ${n}`,
      trials,
      value("mean fraction open at first wrap"),
      value("std deviation"),
    ]);
  }
  assert.deepEqual(await page.locator("#curve-table thead th").allTextContents(), [
    "p",
    "R_e, 6 × 6",
    "error",
    "R_b, 6 × 6",
    "error",
    "R_e, 9 × 9",
    "error",
    "R_b, 9 × 9",
    "error",
  ]);
  assert.equal(await page.locator("#curve svg polyline[stroke-dasharray]").count(), 2);
  assert.equal(await page.locator("#observables-values").isHidden(), true);
});

test("the explorer on the other lattices and models: the command's figures, files and address", async (t) => {
  const [sizes, trials, seed] = ["4,6", "15", "5"];
  await field("Explorer sizes").fill(sizes);
  await field("Trials").fill(trials);
  await field("Explorer seed").fill(seed);
  await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("periodic");
  await page.getByRole("combobox", { name: "Lattice", exact: true }).selectOption("cubic");
  await page.getByRole("combobox", { name: "Model", exact: true }).selectOption("bond");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "30 trials done." }).waitFor();

  const args = [sizes, trials, "--seed", seed, "--boundary", "periodic"];
  args.push("--lattice", "cubic", "--model", "bond", "--curve", "--points", "401");
  const sizeRows = await page
    .locator("#sizes-table tbody tr")
    .evaluateAll((rows) => rows.map((row) => row.cells[0].textContent));
  assert.deepEqual(sizeRows, ["4 × 4 × 4", "6 × 6 × 6"]);
  assert.equal(await figure("Exact mean threshold"), "not computed for this lattice or model");
  const json = await downloaded("Download JSON");
  assert.equal(json.name, "percolation-stats-4_6-15-seed-5-cubic-bond-periodic.json");
  const steady = (content) =>
    content.replace(/"seconds":[^,}]+/g, '"seconds":S').replace(/"threads":\d+/g, '"threads":T');
  // On the torus of two or more sizes the download has the estimate, from successive sizes'
  // crossings on this lattice, as --estimate-pc writes it.
  const nativeJson = native("percolation-stats", [...args, "--json", "--counts", "--estimate-pc"]);
  assert.equal(steady(json.content.toString()), steady(nativeJson));
  assert.equal(JSON.parse(nativeJson).estimate_pc.target, null);
  // The CSV's fractions are of the lattice's bonds: 3 n^3 on the torus.
  const csv = (await downloaded("Download CSV")).content.toString().split("\n");
  const [n, , count, fraction] = csv[1].split(",");
  assert.equal(Number(fraction), Number(count) / (3 * Number(n) ** 3));
  const svg = await downloaded("Download curve (SVG)");
  const { mkdtempSync, readFileSync, rmSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const { join } = await import("node:path");
  const folder = mkdtempSync(join(tmpdir(), "plot-"));
  try {
    native("percolation-stats", [...args, "--plot", join(folder, "c.svg")]);
    assert.equal(svg.content.toString(), readFileSync(join(folder, "c.svg"), "utf8"));
  } finally {
    rmSync(folder, { recursive: true });
  }

  // The choices are in the address, and opening it sets them.
  await page.waitForFunction(
    () => location.hash.includes("lattice=cubic") && location.hash.includes("model=bond"),
  );
  const copy = await browser.newPage();
  try {
    await copy.goto(page.url());
    await copy.getByRole("status").filter({ hasText: "percolate" }).waitFor();
    assert.equal(
      await copy.getByRole("combobox", { name: "Lattice", exact: true }).inputValue(),
      "cubic",
    );
    assert.equal(
      await copy.getByRole("combobox", { name: "Model", exact: true }).inputValue(),
      "bond",
    );
  } finally {
    await copy.close();
  }

  // A size the lattice cannot take is refused beside the field with the bindings' reason, and
  // nothing runs.
  const finished = await page.locator("#explorer-status").textContent();
  for (const [lattice, sizesText, reason] of [
    [
      "honeycomb",
      "8,7",
      "a size on the honeycomb torus must be even: the brick wall's rows alternate, not 7.",
    ],
    [
      "cubic",
      "1300",
      "a size on the cubic lattice (bond) must be a whole number from 2 to 894, not 1300.",
    ],
  ]) {
    await page.getByRole("combobox", { name: "Lattice", exact: true }).selectOption(lattice);
    await field("Explorer sizes").fill(sizesText);
    await button("Run").click();
    assert.equal(
      await page.locator("#explorer-size-error").textContent(),
      `Explorer sizes: ${reason}`,
    );
    assert.equal(await field("Explorer sizes").getAttribute("aria-invalid"), "true");
    assert.equal(await page.locator("#explorer-status").textContent(), finished);
    assert.equal(await button("Run").isDisabled(), false);
  }

  // A long run on open triangular sites: the choices are locked while it goes, the page keeps
  // drawing frames, and Cancel keeps the command's figures for the trials that finished.
  await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("open");
  await page.getByRole("combobox", { name: "Lattice", exact: true }).selectOption("triangular");
  await page.getByRole("combobox", { name: "Model", exact: true }).selectOption("site");
  await field("Explorer sizes").fill("128");
  await field("Trials").fill("1000000");
  const record = await frameGaps();
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "of 1,000,000 trials done" }).waitFor();
  assert.equal(await page.getByRole("combobox", { name: "Model", exact: true }).isDisabled(), true);
  await page.waitForTimeout(1000);
  await button("Cancel").click();
  await page.locator("#explorer-status").filter({ hasText: "Cancelled after" }).waitFor();
  t.diagnostic(`longest frame gap, a triangular lattice's trials: ${await record.stop()} ms`);
  const kept = JSON.parse((await downloaded("Download JSON")).content.toString());
  assert.equal(kept.lattice, "triangular");
  const again = native("percolation-stats", [
    "128",
    String(kept.trials),
    "--seed",
    seed,
    "--lattice",
    "triangular",
  ]);
  assert.equal(await figure("Mean threshold"), again.match(/^mean threshold +(.*)$/m)[1]);
});

test("p values, trials per size and the threshold estimate: the command's figures, table and files", async (t) => {
  const [sizes, p, seed] = ["8:300,12:200,16:150", "0.55:0.65:0.01", "77"];
  await field("Explorer sizes").fill(sizes);
  assert.equal(await field("Trials").isDisabled(), true, "the sizes carry their trials");
  await field("p values").fill(p);
  await field("Explorer seed").fill(seed);
  await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("periodic");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "650 trials done." }).waitFor();

  const args = [sizes, "--seed", seed, "--p", p, "--boundary", "periodic", "--estimate-pc"];
  const text = native("percolation-stats", args);
  const lines = text.split("\n");
  // Each size's row, its trials its own.
  const sizeRows = await page
    .locator("#sizes-table tbody tr")
    .evaluateAll((rows) =>
      rows.map((row) => [row.cells[0], row.cells[1]].map((c) => c.textContent)),
    );
  assert.deepEqual(sizeRows, [
    ["8 × 8", "300"],
    ["12 × 12", "200"],
    ["16 × 16", "150"],
  ]);
  // R_e and R_b of each size at the p asked, as the command's tables print them.
  const printed = lines
    .map((line) => line.trim().split(/ {2,}/))
    .filter((cells) => cells.length === 9 && cells.every((c) => /^\d\.\d{6}$/.test(c)));
  assert.equal(printed.length, 3 * 11);
  const curve = await page
    .locator("#curve-table tbody tr")
    .evaluateAll((rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));
  assert.deepEqual(
    curve,
    printed
      .slice(0, 11)
      .map((row, k) => [row[0], ...[0, 1, 2].flatMap((size) => printed[size * 11 + k].slice(5))]),
  );
  // The estimate in a region of its own: the command's lines, digit for digit.
  const region = page.getByRole("region", { name: "Threshold estimate" });
  assert.equal(await region.isVisible(), true);
  const heading = lines.find((line) => line.startsWith("p_c from the crossings"));
  assert.equal((await page.locator("#estimate-heading").textContent()).trim(), heading);
  const start = lines.indexOf(heading);
  const crossings = await page
    .locator("#estimate-crossings tbody tr")
    .evaluateAll((rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));
  assert.deepEqual(
    crossings,
    lines.slice(start + 2, start + 5).map((line) => line.trim().split(/ +/)),
  );
  assert.deepEqual(await page.locator("#estimate-crossings thead th").allTextContents(), [
    "N",
    "crossing",
    "error",
    "residual",
    "in errors",
  ]);
  const estimateLines = await page
    .locator("#estimate-lines tbody tr")
    .evaluateAll((rows) =>
      rows.map((row) => `${row.cells[0].textContent} ${row.cells[1].textContent}`),
    );
  const squeeze = (line) => line.replace(/ {2,}/, " ");
  assert.deepEqual(
    estimateLines,
    lines.slice(start + 5, start + 5 + estimateLines.length).map(squeeze),
  );
  assert.ok(estimateLines.some((line) => line.startsWith("warning N = 8 is below the 32")));
  assert.ok(estimateLines.some((line) => line.startsWith("check from R_b ")));

  // The files are the command's for the same arguments, the estimate in the JSON.
  const json = await downloaded("Download JSON");
  assert.equal(json.name, "percolation-stats-8x300_12x200_16x150-seed-77-periodic-p-values.json");
  const steady = (content) =>
    content.replace(/"seconds":[^,}]+/g, '"seconds":S').replace(/"threads":\d+/g, '"threads":T');
  const nativeJson = native("percolation-stats", [...args, "--json", "--counts"]);
  assert.equal(steady(json.content.toString()), steady(nativeJson));
  const svg = await downloaded("Download curve (SVG)");
  const { mkdtempSync, readFileSync, rmSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const { join } = await import("node:path");
  const folder = mkdtempSync(join(tmpdir(), "plot-"));
  try {
    native("percolation-stats", [...args, "--plot", join(folder, "c.svg")]);
    assert.equal(svg.content.toString(), readFileSync(join(folder, "c.svg"), "utf8"));
  } finally {
    rmSync(folder, { recursive: true });
  }

  // The p values are in the address, and opening it sets them.
  await page.waitForFunction(() => location.hash.includes("p=0.55%3A0.65%3A0.01"));
  const copy = await browser.newPage();
  try {
    await copy.goto(page.url());
    await copy.getByRole("status").filter({ hasText: "percolate" }).waitFor();
    assert.equal(await copy.getByLabel("p values", { exact: true }).inputValue(), p);
    assert.equal(await copy.getByLabel("Explorer sizes", { exact: true }).inputValue(), sizes);
    assert.equal(await copy.getByLabel("Trials", { exact: true }).isDisabled(), true);
  } finally {
    await copy.close();
  }

  // Bad input: one line beside the field saying what it takes, and no run starts.
  const refusal = (extra) => {
    const { stderr } = spawnSync(join(nativeFolder, "percolation-stats"), extra, {
      encoding: "utf8",
    });
    return stderr
      .trim()
      .replace(/^percolation-stats: /, "")
      .replace(/ \(see --help\)$/, "");
  };
  // The command's words, with the most the page takes.
  const pRefusal = (text) =>
    `${refusal(["8", "9", "--p", text])
      .replace("--p", "p values")
      .replace("at most 1000000 of them", "at most 1001 of them")}.`;
  const finished = await page.locator("#explorer-status").textContent();
  for (const [label, value, error, message] of [
    ["p values", "0.5,x", "explorer-p-error", pRefusal("0.5,x")],
    ["p values", "0.6:0.5:0.1", "explorer-p-error", pRefusal("0.6:0.5:0.1")],
    ["p values", "0:1:0.000001", "explorer-p-error", pRefusal("0:1:0.000001")],
    ["p values", "0.5 0.6", "explorer-p-error", pRefusal("0.5 0.6")],
    [
      "p values",
      "0:1:0.0001",
      "explorer-p-error",
      "p values: the page takes at most 1001 of them, not 10001 (percolation-stats --p takes up to 1000000).",
    ],
    [
      "Explorer sizes",
      "8:300,12",
      "explorer-size-error",
      "Explorer sizes: N:TRIALS lists give every size its trials, as in 32:4000,64:1000, not '12'.",
    ],
    [
      "Explorer sizes",
      "8:300,12:0",
      "explorer-size-error",
      "Explorer sizes: the trials of 12:0 must be a whole number from 1 to 1000000.",
    ],
    [
      "Explorer sizes",
      "8:300,8:20",
      "explorer-size-error",
      "Explorer sizes must be one to 8 different whole numbers from 1 to 2048, each with its trials after a colon, as in 32:4000,64:1000.",
    ],
  ]) {
    await field(label).fill(value);
    await button("Run").click();
    assert.equal(await page.locator(`#${error}`).textContent(), message, value);
    assert.equal(await field(label).getAttribute("aria-invalid"), "true");
    assert.equal(await page.locator("#explorer-status").textContent(), finished);
    await field(label).fill(label === "p values" ? p : sizes);
  }
  // With the observables each trial's values at every p are kept: fewer trials at more p.
  await page.getByRole("checkbox", { name: "Observables" }).check();
  await field("p values").fill("0:1:0.001");
  await field("Explorer sizes").fill("8:4006,12:200");
  await button("Run").click();
  assert.equal(
    await page.locator("#explorer-size-error").textContent(),
    "Explorer sizes: the trials of 8:4006 must be a whole number from 1 to 4005.",
  );
  await page.getByRole("checkbox", { name: "Observables" }).uncheck();

  // Cancel stops the estimate too: the sizes' figures stay, without it.
  await field("p values").fill("");
  await field("Explorer sizes").fill("256:400,512:100");
  await button("Run").click();
  await page
    .locator("#explorer-status")
    .filter({ hasText: "estimating p_c" })
    .waitFor({ timeout: 120000 });
  await button("Cancel").click();
  assert.equal(
    await page.locator("#explorer-status").textContent(),
    "Cancelled while estimating p_c: the figures are those of all 500 trials, without the estimate.",
  );
  assert.equal(await region.isVisible(), false);
  assert.equal(await button("Run").isDisabled(), false);
  const kept = JSON.parse((await downloaded("Download JSON")).content.toString());
  assert.equal(kept.estimate_pc, undefined);
  assert.deepEqual(
    kept.sizes.map((size) => size.trials),
    [400, 100],
  );
  // A run started the moment a Cancel ends the estimate, while the cancelled run's plot and
  // tables are still coming in, has them to itself: none of the cancelled run's rows arrive.
  await button("Run").click();
  await page.waitForFunction(
    () => {
      if (!document.getElementById("explorer-status").textContent.includes("estimating")) {
        return false;
      }
      document.getElementById("cancel").click();
      document.getElementById("explorer-size").value = "128:1000000";
      document.getElementById("run").click();
      return true;
    },
    null,
    { polling: "raf", timeout: 120000 },
  );
  await page.locator("#explorer-status").filter({ hasText: "of 1,000,000 trials done" }).waitFor();
  await twoFrames();
  assert.equal(await page.locator("#curve-table tbody tr").count(), 0);
  assert.equal(await page.locator("#curve svg").count(), 0);
  await button("Cancel").click();
  await page.locator("#explorer-status").filter({ hasText: "Cancelled after" }).waitFor();
  // Cancel during the trials of a run at p values keeps the command's figures for the trials
  // that finished, at those p (spaces around the commas let pass, as in the sizes field).
  await field("p values").fill("0.5927, 0.59274605");
  await field("Explorer sizes").fill("128:1000000,256:10");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "of 1,000,010 trials done" }).waitFor();
  assert.equal(await field("p values").evaluate((input) => input.readOnly), true, "locked");
  await button("Cancel").click();
  await page.locator("#explorer-status").filter({ hasText: "Cancelled after" }).waitFor();
  const partial = JSON.parse((await downloaded("Download JSON")).content.toString());
  assert.ok(partial.trials > 0 && partial.trials < 1000000);
  assert.equal(partial.estimate_pc, undefined);
  const again = JSON.parse(
    native("percolation-stats", [
      `128:${partial.trials}`,
      "--seed",
      seed,
      "--boundary",
      "periodic",
      "--p",
      "0.5927,0.59274605",
      "--json",
    ]),
  );
  assert.deepEqual(partial.curve_rows, again.curve_rows);
  assert.deepEqual((await page.locator("#curve-table tbody tr").allTextContents()).length, 2);
  assert.equal(await page.locator("#curve-table tbody tr td").first().textContent(), "0.59270000");

  // Fit correction: as --fit-correction, three or more sizes on the torus.
  await field("p values").fill("");
  await field("Explorer sizes").fill("8:300,12:200");
  await page.getByRole("checkbox", { name: "Fit correction" }).check();
  const shown = await page.locator("#explorer-status").textContent();
  await button("Run").click();
  assert.equal(
    await page.locator("#explorer-fit-correction-error").textContent(),
    "Fit correction needs three or more different sizes: it fits three parameters.",
  );
  assert.equal(await page.locator("#explorer-status").textContent(), shown);
  await field("Explorer sizes").fill("8:300,12:200,16:150");
  await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("open");
  await button("Run").click();
  assert.equal(
    await page.locator("#explorer-fit-correction-error").textContent(),
    "Fit correction goes with the threshold estimate, on the torus (periodic boundary).",
  );
  assert.equal(await page.locator("#explorer-status").textContent(), shown);
  await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("periodic");
  // Refused on the cubic lattice, as the command refuses it, rather than left out of the fit.
  await page.getByRole("combobox", { name: "Lattice", exact: true }).selectOption("cubic");
  await button("Run").click();
  assert.equal(
    await page.locator("#explorer-fit-correction-error").textContent(),
    "Fit correction is for two dimensions: no further correction's exponent is known for the " +
      "cubic lattice's crossings.",
  );
  assert.equal(await page.locator("#explorer-status").textContent(), shown);
  await page.getByRole("combobox", { name: "Lattice", exact: true }).selectOption("square");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "650 trials done." }).waitFor();
  const corrected = await downloaded("Download JSON");
  assert.equal(
    corrected.name,
    "percolation-stats-8x300_12x200_16x150-seed-77-periodic-fit-correction.json",
  );
  const nativeCorrected = native("percolation-stats", [
    "8:300,12:200,16:150",
    "--seed",
    seed,
    "--boundary",
    "periodic",
    "--estimate-pc",
    "--fit-correction",
    "--json",
    "--counts",
    "--points",
    "401",
  ]);
  assert.equal(steady(corrected.content.toString()), steady(nativeCorrected));
  assert.match(
    await page.locator("#estimate-lines").textContent(),
    new RegExp(
      `correction b${JSON.parse(nativeCorrected).estimate_pc.correction >= 0 ? "\\+" : "-"}`,
    ),
  );
  assert.equal(await page.locator("#explorer-fit-correction-error").textContent(), "");
  await page.getByRole("checkbox", { name: "Fit correction" }).uncheck();

  // Open grids up to 10 x 10 at p values still have the exact mean beside the trials'.
  await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("open");
  await field("p values").fill("0.5927");
  await field("Explorer sizes").fill("5:50,12:20");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "70 trials done." }).waitFor();
  const exact5 = JSON.parse(native("percolation-exact", ["5", "--json"])).mean.toFixed(6);
  assert.equal(await figure("Exact mean threshold"), exact5);
  const exactColumn = await page
    .locator("#sizes-table tbody tr")
    .evaluateAll((rows) => rows.map((row) => row.cells[6].textContent));
  assert.match(
    exactColumn[0],
    new RegExp(`^${exact5}, [+−]0\\.\\d{6} \\([+−]\\d+\\.\\d{2} standard errors\\)$`),
  );
  assert.equal(exactColumn[1], "");
  await page.getByRole("combobox", { name: "Boundary", exact: true }).selectOption("periodic");
  await field("p values").fill("");

  // The largest tables and plot the page takes: eight sizes at 1001 p, with the observables
  // two tables and four panels, filled while frames go on. The plot shown is the download's,
  // every curve's and band's points in.
  await field("p values").fill("0:1:0.001");
  await field("Explorer sizes").fill("8:200,16:200,24:200,32:200,40:200,48:200,56:200,64:200");
  for (const observables of [false, true]) {
    await page.getByRole("checkbox", { name: "Observables" }).setChecked(observables);
    const record = await frameGaps();
    // Run by its id and the end read once a second: finding a button by its role, or polling
    // the status by its text each frame, walks the last run's 33 000 table cells in the page's
    // thread, pauses of the test's own making.
    await page.locator("#run").click();
    await page.waitForFunction(
      () => document.getElementById("explorer-status").textContent === "1,600 trials done.",
      null,
      { polling: 1000 },
    );
    const kind = observables ? " with the observables" : "";
    t.diagnostic(
      `longest frame gap, eight sizes at 1001 p values${kind}: ${await record.stop()} ms`,
    );
    const tables = observables ? ["#curve-table", "#observables-table"] : ["#curve-table"];
    for (const table of tables) {
      assert.equal(await page.locator(`${table} tbody tr`).count(), 1001, table);
      assert.equal(await page.locator(`${table} tbody tr`).last().locator("td").count(), 33);
    }
    const shown = await page
      .locator("#curve svg [points]")
      .evaluateAll((shapes) => shapes.map((shape) => shape.getAttribute("points")));
    const file = (await downloaded("Download curve (SVG)")).content.toString();
    const points = [...file.matchAll(/ points="([^"]*)"/g)].map((match) => match[1]);
    assert.equal(points.length, observables ? 64 : 32);
    assert.deepEqual(shown, points);
  }
  await page.getByRole("checkbox", { name: "Observables" }).uncheck();
  await field("p values").fill("");

  // With the trials field in use again, the explorer runs as before.
  await field("Explorer sizes").fill("8,12");
  assert.equal(await field("Trials").isDisabled(), false);
  await field("Trials").fill("50");
  await button("Run").click();
  await page.locator("#explorer-status").filter({ hasText: "100 trials done." }).waitFor();
  assert.equal(await region.isVisible(), true);
});
