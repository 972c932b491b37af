// The page's layout on the screens it is used on (a laptop, a projector, a phone) and what its
// address keeps, in Debian's Chromium. Every test fails on a page error or a console error.
import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSuite, watchProblems } from "./support.mjs";

const suite = browserSuite();

// A page of the given size, loaded from `hash`, ready once its status says so; `use` runs on it.
async function withPage({ width, height, scale = 1, hash = "" }, use) {
  const context = await suite.browser.newContext({
    viewport: { width, height },
    deviceScaleFactor: scale,
  });
  const page = await context.newPage();
  const problems = watchProblems(page);
  try {
    await page.goto(`${suite.origin}/${hash}`);
    await page.getByRole("status").filter({ hasText: "percolate" }).waitFor();
    await page.evaluate(
      () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
    );
    await use(page);
  } finally {
    await context.close();
  }
  assert.deepEqual(problems, []);
}

const boxOf = (page, selector) =>
  page
    .locator(selector)
    .first()
    .evaluate((e) => e.getBoundingClientRect().toJSON());

// The forest's labels as drawn, in CSS px: the font size times the drawing's scale.
const forestLabels = (page) =>
  page.locator("#forest svg").evaluate((svg) => {
    const scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
    return [...svg.querySelectorAll("text")].map(
      (text) => parseFloat(getComputedStyle(text).fontSize) * scale,
    );
  });

test("on laptop and desktop screens the grid, status, counters and forest are all on screen", async () => {
  // At 1280 x 800 the counters were under the forest, from y = 990 down; putting them beside
  // the grid once sent the forest under it at 1920 x 1080.
  for (const [width, height] of [
    [1280, 800],
    [1024, 768],
    [1366, 768],
    [1920, 1080],
  ]) {
    await withPage({ width, height }, async (page) => {
      await page.waitForFunction(() => document.querySelectorAll("#forest g.node").length === 66);
      const grid = await boxOf(page, "#grid");
      for (const selector of [
        "#grid",
        "#status",
        "#open-sites",
        "#compare-count",
        "#access-count",
        "#forest",
      ]) {
        const box = await boxOf(page, selector);
        assert.ok(
          box.top >= 0 && box.bottom <= height && box.right <= width,
          `${width} x ${height}, ${selector}: ${JSON.stringify(box)}`,
        );
      }
      assert.ok(
        (await boxOf(page, "#forest")).left >= grid.right,
        `${width}: the forest beside the grid`,
      );
    });
  }
});

test("Projector: forest labels of 14 px or more; grid and forest on screen, at 150 % zoom too", async () => {
  // As a projector showed the 8 x 8 grid: labels 5 to 9 px high; at 150 % zoom the grid shrank
  // to 200 px and the forest went below the fold.
  for (const screen of [
    { width: 1920, height: 1080 },
    { width: 1280, height: 720, scale: 1.5 },
  ]) {
    await withPage({ ...screen, hash: "#n=8" }, async (page) => {
      await page.getByLabel("Projector", { exact: true }).check();
      await page.waitForFunction(() => document.querySelectorAll("#forest g.node").length === 66);
      const labels = await forestLabels(page);
      assert.ok(Math.min(...labels) >= 14, `${screen.width}: labels of ${Math.min(...labels)} px`);
      const grid = await boxOf(page, "#grid");
      const forest = await boxOf(page, "#forest");
      assert.ok(grid.width >= 400 && grid.bottom <= screen.height, JSON.stringify(grid));
      assert.ok(
        forest.bottom <= screen.height && forest.left >= grid.right,
        JSON.stringify(forest),
      );
      const smallest = await page.evaluate(() =>
        Math.min(
          ...[...document.querySelectorAll(".workbench *")]
            .filter(
              (e) =>
                e.checkVisibility() &&
                [...e.childNodes].some((c) => c.nodeType === 3 && c.textContent.trim()),
            )
            .filter((e) => !e.closest("svg"))
            .map((e) => parseFloat(getComputedStyle(e).fontSize)),
        ),
      );
      assert.ok(smallest >= 14, `text of ${smallest} px`);
    });
  }
});

test("Projector: the grid, the forest and the operation log share one 16 : 9 screen", async () => {
  // The log sat under the variants, below the fold of a 1920 x 1080 projector.
  await withPage({ width: 1920, height: 1080, hash: "#n=8&uf=quick-union" }, async (page) => {
    await page.getByLabel("Projector", { exact: true }).check();
    for (let k = 0; k < 12; k += 1) {
      await page.getByRole("button", { name: "Step", exact: true }).click();
    }
    const log = page.getByRole("list", { name: "Operation log" });
    await page.waitForFunction(() => document.querySelectorAll("#operation-log li").length > 12);
    const grid = await boxOf(page, "#grid");
    const forest = await boxOf(page, "#forest");
    const shown = await log.evaluate((e) => e.getBoundingClientRect().toJSON());
    for (const [name, box] of Object.entries({ grid, forest, log: shown })) {
      assert.ok(
        box.bottom <= 1080 && box.right <= 1920 && box.height > 100,
        `${name}: ${JSON.stringify(box)}`,
      );
    }
    assert.ok(shown.left >= grid.right, JSON.stringify({ grid, log: shown }));
    const size = await log.evaluate((e) => parseFloat(getComputedStyle(e).fontSize));
    assert.ok(size >= 14, `log text of ${size} px`);
    // Leaving the mode puts the log back under the variants.
    await page.getByLabel("Projector", { exact: true }).uncheck();
    assert.equal(await log.evaluate((e) => e.closest("#forest-section") === null), true);
  });
});

test("on a phone cells stay 24 px or more: the grid scrolls in its own box, never the page", async () => {
  // 16 x 16 at 390 px wide gave cells of 12.6 px, later 22.4.
  for (const n of [16, 200]) {
    await withPage({ width: 390, height: 844, hash: `#n=${n}` }, async (page) => {
      const {
        cell,
        box,
        page: pageWidth,
      } = await page.evaluate((side) => {
        const canvas = document.getElementById("grid");
        const scroller = canvas.parentElement;
        return {
          cell: canvas.clientWidth / side,
          box: { client: scroller.clientWidth, scroll: scroller.scrollWidth },
          page: document.documentElement.scrollWidth,
        };
      }, n);
      assert.ok(cell >= 24, `${n}: cells of ${cell} px`);
      assert.ok(box.scroll > box.client && box.client <= 358, JSON.stringify(box));
      assert.ok(pageWidth <= 390, `the page is ${pageWidth} px wide`);
      const grid = await boxOf(page, "#grid");
      assert.ok(grid.top < 300, `the grid starts at ${grid.top}`);
      // The keys bring the focus cell into view: End goes to the row's last cell.
      await page.locator("#grid").focus();
      await page.keyboard.press("End");
      const shown = await page.evaluate((side) => {
        const canvas = document.getElementById("grid");
        const scroller = canvas.parentElement;
        const cell = canvas.clientWidth / side;
        return scroller.scrollLeft + scroller.clientWidth >= side * cell - 1;
      }, n);
      assert.ok(shown, `${n}: the last column is in view`);
    });
  }
});

test("on a phone the explorer's value tables scroll in their own boxes, never the page", async () => {
  // After a torus run the curve's table (923 px) widened the page to 939 px.
  const hash = "#sizes=16,24&trials=100&boundary=periodic&observables=1&run=1";
  await withPage({ width: 390, height: 844, hash }, async (page) => {
    await page.locator("#explorer-status").filter({ hasText: "200 trials done." }).waitFor();
    for (const summary of ["Curve values", "Observables"]) {
      await page.locator("summary", { hasText: summary }).click();
    }
    const widths = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      tables: ["curve-table", "observables-table"].map((id) => {
        const box = document.getElementById(id).parentElement;
        return { id, client: box.clientWidth, scroll: box.scrollWidth };
      }),
    }));
    assert.ok(widths.page <= 390, `the page is ${widths.page} px wide`);
    for (const t of widths.tables) {
      assert.ok(t.scroll > t.client && t.client <= 390, JSON.stringify(t));
    }
  });
});

test("the address keeps the projector, a running fill and a whole explorer run, run again alike", async () => {
  let address;
  let figures;
  const read = (page) =>
    page.evaluate(() =>
      ["mean-threshold", "standard-deviation", "confidence"].map(
        (id) => document.getElementById(id).textContent,
      ),
    );
  await withPage({ width: 1280, height: 800 }, async (page) => {
    await page.getByLabel("Projector", { exact: true }).check();
    // A fill still running is kept as paused where it is (it was left out).
    await page.getByLabel("Speed", { exact: true }).fill("10");
    await page.getByRole("button", { name: "Random fill", exact: true }).click();
    await page.waitForFunction(() => /paused=1.*k=\d/.test(window.location.hash));
    await page.getByRole("button", { name: "Pause", exact: true }).click();
    await page.getByLabel("Explorer sizes", { exact: true }).fill("12");
    await page.getByLabel("Trials", { exact: true }).fill("30");
    await page.getByRole("button", { name: "Run", exact: true }).click();
    await page.locator("#explorer-status").filter({ hasText: "30 trials done." }).waitFor();
    await page.waitForFunction(() => window.location.hash.includes("run=1"));
    address = page.url();
    figures = await read(page);
    assert.match(address, /projector=1/);
    // A field changed after the run: the figures are no longer that run's, and the address
    // does not ask for it.
    await page.getByLabel("Trials", { exact: true }).fill("31");
    await page.waitForFunction(() => !window.location.hash.includes("run=1"), null, {
      timeout: 5000,
    });
  });
  await withPage(
    { width: 1280, height: 800, hash: address.slice(address.indexOf("#")) },
    async (page) => {
      assert.equal(await page.getByLabel("Projector", { exact: true }).isChecked(), true);
      assert.equal(await page.evaluate(() => document.body.classList.contains("projector")), true);
      await page.locator("#explorer-status").filter({ hasText: "30 trials done." }).waitFor();
      assert.deepEqual(await read(page), figures);
    },
  );
});
