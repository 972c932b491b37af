// The grid panel's other lattices and models in Debian's Chromium: Step, Random fill, Fill to p,
// the Fraction open slider, Colour clusters and the Layer slider, each against percolation-stats'
// counts for the same size, seed and trial.
import { beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { browserSuite, native } from "./support.mjs";

const axePath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

const suite = browserSuite({ viewport: { width: 1280, height: 1000 } });
let page;
beforeEach(() => {
  page = suite.page;
});

const field = (label) => page.getByLabel(label, { exact: true });
const button = (name) => page.getByRole("button", { name, exact: true });
const status = () => page.getByRole("status");

async function open(address) {
  await page.goto(`${suite.origin}/#${address}`);
  await status()
    .filter({ hasText: /span|wrap|percolate/i })
    .waitFor();
}

const shape = ({ lattice, model, boundary }) =>
  `grid-lattice=${lattice}&grid-model=${model}&grid-boundary=${boundary}`;

// The count the status gives for the first span or wrap.
async function firstCount() {
  await status()
    .filter({ hasText: /^(Spans|Wraps)/ })
    .waitFor();
  const text = await status().textContent();
  return Number(/with ([\d,]+) of/.exec(text)[1].replaceAll(",", ""));
}

function commandCounts({ lattice, model, boundary }, n, trials, seed) {
  const args = [String(n), String(trials), "--seed", seed, "--json", "--counts"];
  args.push("--lattice", lattice, "--model", model, "--boundary", boundary);
  return JSON.parse(native("percolation-stats", args)).counts;
}

const CASES = [];
for (const lattice of ["square", "triangular", "honeycomb", "cubic"]) {
  for (const model of ["site", "bond"]) {
    for (const boundary of ["open", "periodic"]) {
      if (lattice !== "square" || model !== "site" || boundary !== "open") {
        CASES.push({ lattice, model, boundary });
      }
    }
  }
}

test("Random fill stops at the command's count on every lattice, model and boundary", async () => {
  const trial = 2;
  for (const c of CASES) {
    const n = c.lattice === "cubic" ? 5 : 8;
    const expected = commandCounts(c, n, trial + 1, "31")[trial];
    await open(`n=${n}&seed=31&trial=${trial}&${shape(c)}&speed=60`);
    await button("Random fill").click();
    assert.equal(await firstCount(), expected, JSON.stringify(c));
    const text = await status().textContent();
    if (c.boundary === "periodic") {
      assert.match(text, /^Wraps (horizontally|vertically|across the layers)!/);
    } else {
      assert.match(text, c.lattice === "cubic" ? /first layer to last/ : /top row to bottom/);
    }
    // Stopped there: no element beyond the first span or wrap was opened.
    assert.equal(await page.locator("#open-sites").textContent(), String(expected));
  }
});

test("Step opens one element of the command's order at a time", async () => {
  const steps = [
    { lattice: "square", model: "bond", boundary: "open", n: 4 },
    { lattice: "triangular", model: "site", boundary: "periodic", n: 4 },
    { lattice: "honeycomb", model: "bond", boundary: "periodic", n: 4 },
    { lattice: "cubic", model: "site", boundary: "open", n: 3 },
  ];
  for (const c of steps) {
    const [expected] = commandCounts(c, c.n, 1, "5");
    await open(`n=${c.n}&seed=5&trial=0&${shape(c)}`);
    for (let k = 1; k < expected; k += 1) {
      await button("Step").click();
      await status()
        .filter({ hasText: `: ${k} of` })
        .waitFor();
    }
    await button("Step").click();
    assert.equal(await firstCount(), expected, JSON.stringify(c));
  }
});

test("up to 8 x 8 the forest is the sweep's: each site pointing at its cluster's root", async () => {
  const c = { lattice: "triangular", model: "bond", boundary: "open" };
  await open(`n=4&seed=31&trial=0&${shape(c)}&speed=60`);
  await button("Random fill").click();
  await firstCount();
  await page.waitForFunction(() => document.querySelectorAll("#forest g.node").length === 16);
  // Under bonds every site is in a cluster: the roots are the groups.
  const groups = Number(await page.locator("#groups").textContent());
  assert.equal(await page.locator("#forest g.node.root").count(), groups);
  assert.equal(await page.locator("#forest g.virtual").count(), 0);
  await open(`n=9&${shape(c)}`);
  assert.equal(await page.locator("#forest g.node").count(), 0);
});

test("a click opens the bond or site under it, kept in the address", async () => {
  await open(`n=4&seed=3&${shape({ lattice: "triangular", model: "bond", boundary: "open" })}`);
  const canvas = page.locator("#grid");
  const side = await canvas.evaluate((element) => element.clientWidth);
  // The picture is 8 x 8 pixels: (0, 1) the bond right of site (0, 0), (1, 1) its diagonal,
  // (0, 0) the site itself, which opens nothing under bonds.
  const click = (row, col) =>
    canvas.click({ position: { x: ((col + 0.5) * side) / 8, y: ((row + 0.5) * side) / 8 } });
  await click(0, 1);
  await click(1, 1);
  await click(0, 0);
  await status().filter({ hasText: "2 of 33 bonds open" }).waitFor();
  await page.waitForFunction(() => window.location.hash.includes("open=0.2"));
  await button("Step").click();
  await status().filter({ hasText: "3 of 33 bonds open" }).waitFor();
  await page.waitForFunction(() => window.location.hash.includes("next=1"));
  await open(await page.evaluate(() => window.location.hash.slice(1)));
  await status().filter({ hasText: "3 of 33 bonds open" }).waitFor();
  // The slider closes them; Undo opens them again.
  await field("Fraction open").fill("0");
  await status().filter({ hasText: "0 of 33 bonds open" }).waitFor();
  await button("Undo").click();
  await status().filter({ hasText: "3 of 33 bonds open" }).waitFor();
  // Sites open where clicked, any pixel of their block.
  await open(`n=4&${shape({ lattice: "honeycomb", model: "site", boundary: "open" })}`);
  await click(3, 3);
  await status().filter({ hasText: "1 of 16 sites open" }).waitFor();
});

test("Fill to p, the slider, Colour clusters, Layer and the address", async () => {
  const c = { lattice: "cubic", model: "bond", boundary: "periodic" };
  const n = 6;
  const bonds = 3 * n ** 3;
  await open(`n=${n}&seed=9&trial=1&${shape(c)}`);
  assert.equal(await field("Layer").isVisible(), true);
  await field("Fraction p").fill("0.4");
  await button("Fill to p").click();
  await page
    .locator("#open-sites")
    .filter({ hasText: String(Math.ceil(0.4 * bonds)) })
    .waitFor();
  const [expected] = commandCounts(c, n, 2, "9").slice(1);
  // The slider past the first wrap and back below it: the status follows.
  await field("Fraction open").fill("1");
  assert.equal(await firstCount(), expected);
  await field("Fraction open").fill("0.1");
  await status()
    .filter({ hasText: /^Does not wrap yet/ })
    .waitFor();
  // Below the threshold the clusters have colours of their own.
  const picture = () => page.locator("#grid").evaluate((canvas) => canvas.toDataURL());
  const plain = await picture();
  await field("Colour clusters").check();
  await page.waitForFunction((before) => {
    return document.getElementById("grid").toDataURL() !== before;
  }, plain);
  await field("Fraction open").fill("0.6");
  assert.equal(await firstCount(), expected);
  const layerOne = await picture();
  await field("Layer").fill("3");
  await page.waitForFunction((before) => {
    return document.getElementById("grid").toDataURL() !== before;
  }, layerOne);
  // The address opens the same lattice, openings and layer.
  await page.waitForFunction(() => window.location.hash.includes("layer=3"));
  const address = await page.evaluate(() => window.location.hash.slice(1));
  assert.match(address, /grid-lattice=cubic&grid-model=bond&grid-boundary=periodic/);
  assert.match(address, new RegExp(`k=${Math.ceil(0.6 * bonds)}`));
  await open(address);
  assert.equal(await firstCount(), expected);
  assert.equal(await field("Layer").inputValue(), "3");
  assert.equal(await field("Grid lattice").inputValue(), "cubic");
});

test("a size the lattice does not take is refused beside the grid size", async () => {
  await open("n=8");
  await page.getByRole("combobox", { name: "Grid lattice" }).selectOption("honeycomb");
  await page.getByRole("combobox", { name: "Grid boundary" }).selectOption("periodic");
  await field("Grid size").fill("7");
  await field("Grid size").press("Enter");
  await page.locator("#grid-size-error").filter({ hasText: "honeycomb torus" }).waitFor();
  // Back on the console's grid, the forest and its counters return. The status may still be
  // the first grid's until a frame draws the new one: what is waited for is the note going.
  await page.getByRole("combobox", { name: "Grid lattice" }).selectOption("square");
  await page.getByRole("combobox", { name: "Grid boundary" }).selectOption("open");
  await page.locator("#lattice-note").waitFor({ state: "hidden" });
  await status().filter({ hasText: "Does not percolate yet: 0 of 49 cells open." }).waitFor();
  assert.equal(await field("Layer").isVisible(), false);
  assert.equal(await page.locator("#lattice-note").isVisible(), false);
});

test("axe-core finds no serious or critical violation on the cubic lattice", async () => {
  await open(`n=4&${shape({ lattice: "cubic", model: "bond", boundary: "open" })}&k=40&clusters=1`);
  await page.addScriptTag({ path: axePath });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter(({ impact }) => impact === "serious" || impact === "critical")
      .map(({ id, nodes }) => ({ id, targets: nodes.map((node) => node.target.join(" ")) }));
  });
  assert.deepEqual(violations, []);
});
