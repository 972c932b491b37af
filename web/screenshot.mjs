// Writes the README's pictures of the page (after the page is built):
//   docs/page-forest.png    an 8 x 8 grid in cluster colours, its forest beside it, a cell's
//                           path to its root lit;
//   docs/page-clusters.png  a 160 x 160 grid at the Fraction open slider's 0.6, in cluster
//                           colours;
//   docs/page-estimate.png  the explorer after a torus run of three sizes, each with its own
//                           trials, at p values, with the threshold estimate;
//   docs/page-lesson.png    the built-in lesson on path compression and backwash, Next to its
//                           second step, the two variants' forests side by side, the step's
//                           changes marked;
//   docs/page-compare.png   quick-find against union by size with path compression on a
//                           32 x 32 grid: figures, the table as the grid fills, the cost-growth
//                           curves.
//   docs/page-bonds.png     bond percolation on a 24 x 24 square lattice at its first span, in
//                           cluster colours;
//   docs/page-honeycomb.png the honeycomb lattice's sites (the brick wall) at 0.75 open, 32 x 32;
//   node web/screenshot.mjs [NAME...]   (only those named, as page-lesson, when given)
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startServer } from "./serve.mjs";
import { chromiumPath, pageFolder } from "./tests/support.mjs";

const docs = (name) => fileURLToPath(new URL(`../docs/${name}`, import.meta.url));
const server = await startServer(pageFolder);
const browser = await chromium.launch({ executablePath: chromiumPath() });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const open = async (address) => {
    await page.goto(`http://127.0.0.1:${server.address().port}/#${address}`);
    await page.getByRole("status").filter({ hasText: "percolate" }).waitFor();
    await page.waitForTimeout(500);
  };
  const wanted = process.argv.slice(2);
  const want = (name) => wanted.length === 0 || wanted.includes(name);
  const written = [];
  if (want("page-lesson")) {
    await page.setViewportSize({ width: 1280, height: 1100 });
    // Step 1, then Next: the forests mark what the step changed.
    await open("lesson=path-compression-and-backwash");
    await page.getByRole("button", { name: "Next", exact: true }).click();
    await page.locator("#lesson-where").filter({ hasText: "Step 2 of 3" }).waitFor();
    await page.waitForTimeout(500);
    await page.evaluate(() => window.scrollTo(0, 0));
    const top = await page.locator("#teaching").boundingBox();
    const bottom = await page.locator("#teaching .variants").boundingBox();
    await page.screenshot({
      path: docs("page-lesson.png"),
      fullPage: true,
      clip: { x: top.x, y: top.y, width: top.width, height: bottom.y + bottom.height - top.y + 8 },
    });
    written.push("page-lesson");
  }
  if (want("page-compare")) {
    await page.setViewportSize({ width: 1280, height: 1100 });
    await open(
      `n=32&seed=592746&trial=0&k=${Math.ceil(0.6 * 32 * 32)}&uf=qf&compare=qu%2Bsize%2Bcompression`,
    );
    await page.locator("#compare-table tbody tr").first().waitFor();
    await page.getByRole("button", { name: "Cost growth", exact: true }).click();
    await page
      .locator("#cost-growth-status")
      .filter({ hasText: "Done" })
      .waitFor({ timeout: 120000 });
    await page.evaluate(() => window.scrollTo(0, 0));
    const top = await page.locator("#teaching .variants").boundingBox();
    const bottom = await page.locator("#compare-results").boundingBox();
    await page.screenshot({
      path: docs("page-compare.png"),
      fullPage: true,
      clip: { x: top.x, y: top.y, width: top.width, height: bottom.y + bottom.height - top.y + 8 },
    });
    written.push("page-compare");
  }
  // The grid panel's other lattices: the status reads "Spans" or "Does not span".
  const openLattice = async (address) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`http://127.0.0.1:${server.address().port}/#${address}`);
    await page.getByRole("status").filter({ hasText: "span" }).waitFor();
    await page.waitForTimeout(500);
  };
  if (want("page-bonds")) {
    // Random fill at the fastest speed stops at the first span.
    await openLattice("n=24&seed=592746&trial=0&grid-lattice=square&grid-model=bond&clusters=1");
    await page.locator("#speed").fill("60");
    await page.getByRole("button", { name: "Random fill", exact: true }).click();
    await page.getByRole("status").filter({ hasText: "Spans" }).waitFor();
    await page.waitForTimeout(500);
    await page.screenshot({ path: docs("page-bonds.png") });
    written.push("page-bonds");
  }
  if (want("page-honeycomb")) {
    const k = Math.ceil(0.75 * 32 * 32);
    await openLattice(`n=32&seed=592746&trial=0&grid-lattice=honeycomb&clusters=1&k=${k}`);
    await page.screenshot({ path: docs("page-honeycomb.png") });
    written.push("page-honeycomb");
  }
  if (wanted.length > 0) {
    console.log(`wrote ${written.map((name) => docs(`${name}.png`)).join(", ")}`);
  } else {
    await page.setViewportSize({ width: 1280, height: 800 });
    await open("n=8&seed=592746&trial=0&clusters=1&k=27");
    const canvas = page.locator("#grid");
    const side = await canvas.evaluate((element) => element.clientWidth);
    await canvas.hover({ position: { x: (1.5 * side) / 8, y: (1.5 * side) / 8 } });
    await page.waitForTimeout(200);
    await page.screenshot({ path: docs("page-forest.png") });

    await open(`n=160&seed=592746&trial=0&clusters=1&k=${Math.ceil(0.6 * 160 * 160)}`);
    await page.screenshot({ path: docs("page-clusters.png") });

    const explorer = "sizes=16:4000,32:2000,64:1000&p=0.58:0.6:0.002&boundary=periodic";
    await open(`n=8&seed=592746&trial=0&${explorer}&explorer-seed=592746`);
    await page.getByRole("button", { name: "Run", exact: true }).click();
    await page.locator("#explorer-status").filter({ hasText: "trials done." }).waitFor();
    await page.locator("section.explorer").screenshot({ path: docs("page-estimate.png") });
    console.log(
      `wrote ${[...written, "page-forest", "page-clusters", "page-estimate"].map((name) => docs(`${name}.png`)).join(", ")}`,
    );
  }
} finally {
  await browser.close();
  server.close();
}
