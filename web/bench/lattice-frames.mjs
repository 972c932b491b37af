// The longest gap between animation frames on the grid panel's largest lattices, each action in
// turn: the grid size from 8 to the largest, Random fill at full speed to the first span, Fraction open 0 -> 1
// and 1 -> 0.6, Colour clusters on, the slider with the clusters on, Fill to p 0.8 from 0.6.
//   node bench/lattice-frames.mjs     (from web/, after the web build)
import { chromium } from "playwright-core";
import { startServer } from "../serve.mjs";
import { chromiumPath, pageFolder } from "../tests/support.mjs";

const LATTICES = [
  { lattice: "square", model: "bond", n: 1024 },
  { lattice: "triangular", model: "site", n: 512 },
  { lattice: "triangular", model: "bond", n: 512 },
  { lattice: "cubic", model: "site", n: 64 },
  { lattice: "cubic", model: "bond", n: 64 },
];

const server = await startServer(pageFolder);
const browser = await chromium.launch({ executablePath: chromiumPath() });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  const field = (label) => page.getByLabel(label, { exact: true });
  const status = () => page.getByRole("status");
  const still = () =>
    page.waitForFunction(
      () => !/Rebuilding|Filling/.test(document.getElementById("status").textContent),
      null,
      { timeout: 300000 },
    );
  const startGaps = () =>
    page.evaluate(() => {
      const gaps = { last: performance.now(), longest: 0, running: true };
      window.gaps = gaps;
      const tick = (time) => {
        if (!gaps.running) return;
        gaps.longest = Math.max(gaps.longest, time - gaps.last);
        gaps.last = time;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
  const stopGaps = () =>
    page.evaluate(() => {
      window.gaps.running = false;
      return Math.round(window.gaps.longest);
    });
  for (const { lattice, model, n } of LATTICES) {
    const gaps = {};
    const measure = async (name, action) => {
      await startGaps();
      await action();
      await still();
      await page.waitForTimeout(300);
      gaps[name] = await stopGaps();
    };
    const address = `n=8&grid-lattice=${lattice}&grid-model=${model}&speed=60`;
    await page.goto(`http://127.0.0.1:${server.address().port}/#${address}`);
    await status().filter({ hasText: /span/i }).waitFor();
    await measure("size 8 -> n", async () => {
      await field("Grid size").fill(String(n));
      await field("Grid size").press("Enter");
      await page.waitForTimeout(200);
    });
    await measure("random fill", async () => {
      await page.getByRole("button", { name: "Random fill", exact: true }).click();
      await status()
        .filter({ hasText: /^Spans/ })
        .waitFor({ timeout: 300000 });
    });
    await measure("slider 0 -> 1", async () => {
      await field("Fraction open").fill("0");
      await still();
      await field("Fraction open").fill("1");
    });
    await measure("slider 1 -> 0.6", () => field("Fraction open").fill("0.6"));
    await measure("clusters on", () => field("Colour clusters").check());
    await measure("slider 0.6 -> 0.3, clusters", () => field("Fraction open").fill("0.3"));
    await measure("fill to p 0.8", async () => {
      await field("Fraction p").fill("0.8");
      await page.getByRole("button", { name: "Fill to p", exact: true }).click();
      await page.waitForTimeout(100);
    });
    await field("Colour clusters").uncheck();
    const shown = Object.entries(gaps).map(([name, ms]) => `${name} ${ms} ms`);
    console.log(`${lattice} ${model} ${n}: ${shown.join(", ")}`);
  }
} finally {
  await browser.close();
  server.close();
}
