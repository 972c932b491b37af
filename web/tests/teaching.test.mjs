// The union-find variants, the operation log, Step back and forward, Compare and the lessons,
// in Debian's Chromium as a teacher and a student would use them. Every test fails on a page
// error or a console error.
import { beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { browserSuite } from "./support.mjs";

const axePath = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

const suite = browserSuite({ viewport: { width: 1280, height: 1000 } });
const open = (address) => suite.open(address);
let page;
beforeEach(() => {
  page = suite.page;
});

const field = (label) => page.getByLabel(label, { exact: true });
const button = (name) => page.getByRole("button", { name, exact: true });
const text = async (id) => (await page.locator(`#${id}`).textContent()).trim();
const waitText = (id, pattern, timeout = 30000) =>
  page.waitForFunction(
    ([where, source]) => new RegExp(source).test(document.getElementById(where)?.textContent ?? ""),
    [id, pattern.source],
    { timeout },
  );
const addressValue = async (key) =>
  page.evaluate((name) => new URLSearchParams(window.location.hash.slice(1)).get(name), key);

async function clickCell(n, row, col, modifiers = []) {
  const side = await page.locator("#grid").evaluate((canvas) => canvas.clientWidth);
  await page
    .locator("#grid")
    .click({ position: { x: ((col + 0.5) * side) / n, y: ((row + 0.5) * side) / n }, modifiers });
}

// Two animation frames: what the last change did is drawn and in the address (once still).
const twoFrames = () =>
  page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
  );

test("a lesson plays with Next and Back; the address keeps its step, the variants and the log position", async () => {
  await open("lesson=union-by-size");
  await waitText("lesson-where", /^Step 1 of 3$/);
  assert.match(await text("lesson-note"), /Four single cells in row 3/);
  await button("Next").click();
  await waitText("lesson-where", /^Step 2 of 3$/);
  await waitText("variant-A-height", /^2$/);
  assert.equal(await text("variant-B-height"), "1");
  assert.equal(await text("open-sites"), "5");
  assert.equal(await page.locator(".variant-title").first().textContent(), "Quick-union");
  assert.equal(
    await page.locator(".variant-title").nth(1).textContent(),
    "Weighted quick-union (by size)",
  );
  await button("Next").click();
  await waitText("variant-A-height", /^4$/);
  assert.equal(await button("Next").isDisabled(), true);
  await button("Back").click();
  await waitText("lesson-where", /^Step 2 of 3$/);

  // Two openings back, and the address holds where, and what comes after.
  await button("Step back").click();
  await button("Step back").click();
  await waitText("log-position", /^Opening 3 of 5$/);
  await waitText("open-sites", /^3$/);
  await twoFrames();
  await page.waitForFunction(() => window.location.hash.includes("at=3"));
  const saved = await page.evaluate(() => window.location.hash);
  for (const [key, value] of [
    ["lesson", "union-by-size"],
    ["lesson-step", "2"],
    ["compare", "qu+size"],
    ["at", "3"],
  ]) {
    assert.equal(await addressValue(key), value, key);
  }
  // The same address in a new page: the same grid, position, variants and lesson step; Step
  // forward brings back the two openings.
  await page.goto("about:blank");
  await page.goto(`${suite.origin}/${saved}`);
  await waitText("log-position", /^Opening 3 of 5$/);
  assert.equal(await text("lesson-where"), "Step 2 of 3");
  assert.equal(await text("open-sites"), "3");
  await button("Step forward").click();
  await button("Step forward").click();
  await waitText("log-position", /^Opening 5 of 5$/);
  await waitText("variant-A-height", /^2$/);
  assert.equal(await text("open-sites"), "5");
  assert.equal(await addressValue("at"), null);
});

test("Step back and forward keep the hand-opened cells; a new opening there starts a new future", async () => {
  await open("n=5");
  await clickCell(5, 0, 2);
  await clickCell(5, 1, 2);
  await button("Step").click();
  await waitText("log-position", /^Opening 3 of 3$/);
  for (let k = 0; k < 3; k += 1) await button("Step back").click();
  await waitText("log-position", /^Opening 0 of 3$/);
  assert.equal(await text("open-sites"), "0");
  assert.equal(await button("Step back").isDisabled(), true);
  await button("Step forward").click();
  await button("Step forward").click();
  await waitText("log-position", /^Opening 2 of 3$/);
  assert.equal(await text("open-sites"), "2");
  // The console's figures are those of the two cells: 1 as the page's definition works it out.
  await waitText("compare-count", /^1$/);
  assert.match(
    await page.locator("#operation-log li").last().textContent(),
    /connected\(T, B\): no/,
  );
  assert.ok(
    await page.locator("#operation-log li", { hasText: "open 7 (1, 2)" }).count(),
    "the hand-opened (1, 2) is back",
  );
  // Any state at once, and a number outside the openings refused.
  await field("Go to opening").fill("0");
  await field("Go to opening").press("Enter");
  await waitText("log-position", /^Opening 0 of 3$/);
  await field("Go to opening").fill("4");
  await field("Go to opening").press("Enter");
  await waitText("go-to-opening-error", /^The opening must be a whole number from 0 to 3\.$/);
  await field("Go to opening").fill("2");
  await field("Go to opening").press("Enter");
  await waitText("log-position", /^Opening 2 of 3$/);
  assert.equal(await text("open-sites"), "2");
  // Opening another cell from here drops what came after.
  await clickCell(5, 4, 4);
  await waitText("log-position", /^Opening 3 of 3$/);
  assert.equal(await button("Step forward").isDisabled(), true);
});

test("a position inside the random order is kept short in the address and read back", async () => {
  await open("n=32&k=600&open=3");
  await waitText("log-position", /^Opening 601 of 601$/);
  await field("Go to opening").fill("100");
  await field("Go to opening").press("Enter");
  await waitText("log-position", /^Opening 100 of 601$/);
  await page.waitForFunction(() => window.location.hash.includes("ahead-k=600"));
  assert.equal(await addressValue("ahead"), "3", "the order's 500 cells as a count, then (0, 3)");
  const saved = await page.evaluate(() => window.location.hash);
  await page.goto("about:blank");
  await page.goto(`${suite.origin}/${saved}`);
  await waitText("log-position", /^Opening 100 of 601$/);
  await field("Go to opening").fill("601");
  await field("Go to opening").press("Enter");
  await waitText("log-position", /^Opening 601 of 601$/);
  await page.waitForFunction(() => !window.location.hash.includes("at="));
  assert.deepEqual([await addressValue("k"), await addressValue("open")], ["600", "3"]);
});

// The colour of a canvas pixel at a cell's left edge, a little inside: where its mark is drawn.
async function cellEdgeColour(n, row, col) {
  await twoFrames();
  return page.locator("#grid").evaluate(
    (canvas, [side, r, c]) => {
      const copy = document.createElement("canvas");
      copy.width = canvas.width;
      copy.height = canvas.height;
      const context = copy.getContext("2d");
      context.drawImage(canvas, 0, 0);
      const cell = canvas.width / side;
      return Array.from(
        context
          .getImageData(Math.floor(c * cell + 2), Math.floor((r + 0.5) * cell), 1, 1)
          .data.slice(0, 3),
      );
    },
    [n, row, col],
  );
}

test("the log lights an entry's nodes and cells, and a node or a cell shows its entries", async () => {
  await open("n=5");
  await clickCell(5, 0, 2);
  await clickCell(5, 1, 2);
  const find = page.getByRole("button", { name: "find(2): walks 2 → T; cost 1" });
  await find.click();
  await page.waitForFunction(() =>
    Array.from(document.querySelectorAll("#operation-log button[aria-pressed='true']")).some((b) =>
      b.textContent.startsWith("find(2): walks 2"),
    ),
  );
  await page.waitForFunction(() =>
    ["2", "25"].every((e) =>
      document.querySelector(`.variant-forest g[data-element="${e}"]`)?.classList.contains("lit"),
    ),
  );
  assert.equal(await page.locator(".variant-forest g.lit").count(), 2);
  assert.deepEqual(await cellEdgeColour(5, 0, 2), [0, 168, 107], "the entry's cell is marked");
  assert.notDeepEqual(await cellEdgeColour(5, 1, 2), [0, 168, 107], "and no other");

  // A node clicked: its entries alone.
  await page.locator('.variant-forest g[data-element="7"]').first().click();
  await waitText("log-filter", /^\d+ entries of 7 \(1, 2\)/);
  for (const item of await page.locator("#operation-log li").allTextContents()) {
    assert.match(item, /\b7\b/);
  }
  await button("All entries").click();
  await waitText("log-filter", /each opening|openings/);
  // A cell Shift-clicked on the grid: its entries, and it does not open.
  await clickCell(5, 4, 4, ["Shift"]);
  await waitText("log-filter", /entries of 24 \(4, 4\)/);
  assert.equal(await text("open-sites"), "2");
  await field("Entries of").fill("X");
  await field("Entries of").press("Enter");
  await waitText("log-element-error", /An element is a number from 0 to 24, or T or B\./);
});

test("Compare shows two variants, a table as the grid fills and the cost-growth curves", async (t) => {
  await open("n=64");
  await field("Union-find").selectOption("quick-find");
  await field("Compare").check();
  await field("Compare with").selectOption("qu+size+compression");
  const gaps = {};
  const measure = async (name, action) => {
    await page.evaluate(() => {
      const gaps = { last: performance.now(), longest: 0, running: true };
      window.gapsRecord = gaps;
      const tick = (time) => {
        if (!gaps.running) return;
        gaps.longest = Math.max(gaps.longest, time - gaps.last);
        gaps.last = time;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await action();
    gaps[name] = await page.evaluate(() => {
      window.gapsRecord.running = false;
      return Math.round(window.gapsRecord.longest);
    });
  };
  const cells = 64 * 64;
  await measure("Fraction open to 1 at 64 x 64, quick-find compared, log kept", async () => {
    await field("Fraction open").fill("1");
    const all = cells.toLocaleString("en");
    await waitText("log-position", new RegExp(`^Opening ${all} of ${all}$`), 60000);
  });
  const rows = await page.locator("#compare-table tbody tr").allTextContents();
  assert.equal(rows.length, 10, "a row each tenth of the grid");
  // Quick-find's relabelling costs about N a union; the other variant's stays near a few.
  const perOperation = (
    await page.locator("#compare-table tbody tr").last().locator("td").allTextContents()
  ).map(Number);
  assert.ok(perOperation[1] > 100 * perOperation[3], String(perOperation));
  assert.equal(perOperation[2], 1, "quick-find's trees are one high");
  await measure("Step back at 64 x 64 (both variants replayed)", async () => {
    await button("Step back").click();
    await waitText(
      "log-position",
      new RegExp(`^Opening ${(cells - 1).toLocaleString("en")} of ${cells.toLocaleString("en")}$`),
      60000,
    );
  });
  await field("Union-find").selectOption("quick-union");
  await measure("cost growth, quick-union against union by size with compression", async () => {
    await button("Cost growth").click();
    await waitText("cost-growth-status", /^Done/, 120000);
  });
  const growth = await page.locator("#cost-growth-plot table tr").allTextContents();
  assert.equal(growth.length, 7, "a header and six sizes");
  assert.equal(await page.locator("#cost-growth-plot svg path").count(), 2);
  // Quick-union's cost per cell grows with N; with both mends it stays a few steps.
  const largest = (
    await page.locator("#cost-growth-plot table tr").last().locator("td").allTextContents()
  ).map(Number);
  assert.equal(largest[0], 256);
  assert.ok(largest[1] > 5 * largest[3], String(largest));
  assert.deepEqual(await teachingViolations(), [], "Compare's tables and curves");
  for (const [name, gap] of Object.entries(gaps)) {
    t.diagnostic(`longest frame gap, ${name}: ${gap} ms`);
  }
});

// axe-core's serious and critical findings in the section.
async function teachingViolations() {
  await page.addScriptTag({ path: axePath });
  return page.evaluate(async () => {
    const result = await window.axe.run(document.getElementById("teaching"));
    return result.violations
      .filter(({ impact }) => impact === "serious" || impact === "critical")
      .map(({ id, nodes }) => `${id}: ${nodes.map((node) => node.target.join(" ")).join(", ")}`);
  });
}

test("a teacher writes a lesson, and its link plays it; axe-core finds nothing serious", async () => {
  await open("n=4");
  await page.getByText("Write a lesson").click();
  await field("Title").fill("Two cells");
  await field("Note for this step").fill("An empty grid.");
  await button("Add this state as a step").click();
  await clickCell(4, 1, 1);
  await field("Path halving").check();
  await field("Compression").check();
  await field("Note for this step").fill("One cell, with halving.");
  await button("Add this state as a step").click();
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
  await button("Copy lesson link").click();
  const link = await field("Lesson link").inputValue();
  assert.match(link, /#lesson=~[\w-]+&lesson-step=1$/);

  assert.deepEqual(await teachingViolations(), []);

  await page.goto("about:blank");
  await page.goto(link);
  await waitText("lesson-where", /^Step 1 of 2$/);
  assert.equal(await text("lesson-note"), "An empty grid.");
  assert.equal(await field("Lesson").locator("option:checked").textContent(), "Two cells");
  await button("Next").click();
  await waitText("lesson-note", /^One cell, with halving\.$/);
  await waitText("open-sites", /^1$/);
  assert.equal(await field("Path halving").isChecked(), true);
  assert.equal(await field("Compression").isChecked(), true, "the console grid's switch too");
  await button("Back").click();
  await waitText("lesson-note", /^An empty grid\.$/);
  assert.equal(await field("Compression").isChecked(), false);
});
