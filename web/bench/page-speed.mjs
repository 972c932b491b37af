// The page's speed in Chromium against the native library, measured in one run:
//  - the explorer, one worker, N = 256: trials per second over percolation-stats --threads 1;
//  - random fill of a 512 x 512 grid at full speed: frames per second and cells per second;
//  - at 1024 x 1024, Compression off: the longest gap between frames during a random fill to
//    percolation, and the Fraction open slider dragged from 0 to 1 and back, a position a frame.
//   node bench/page-speed.mjs [ROUNDS]     (from web/, after the native and web builds)
import { chromium } from "playwright-core";
import { startServer } from "../serve.mjs";
import { chromiumPath, native, pageFolder } from "../tests/support.mjs";

const rounds = Number(process.argv[2] ?? 3);
const N = 256;
const TRIALS = 400;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await startServer(pageFolder);
const browser = await chromium.launch({ executablePath: chromiumPath() });
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.getByRole("status").filter({ hasText: "percolate" }).waitFor();
  const field = (label) => page.getByLabel(label, { exact: true });

  const pageRates = [];
  const nativeRates = [];
  for (let round = 0; round < rounds; round += 1) {
    // Interleaved, so a change in the machine's load touches both alike.
    const json = JSON.parse(
      native("percolation-stats", [String(N), String(TRIALS), "--threads", "1", "--json"]),
    );
    nativeRates.push(TRIALS / json.seconds);

    await field("Explorer sizes").fill(String(N));
    await field("Trials").fill(String(TRIALS));
    await page.getByRole("button", { name: "Run", exact: true }).click();
    await page
      .locator("#explorer-status")
      .filter({ hasText: `${TRIALS} trials done.` })
      .waitFor({ timeout: 300000 });
    pageRates.push(Number(await field("Trials per second").textContent()));
  }
  const pageRate = median(pageRates);
  const nativeRate = median(nativeRates);
  console.log(`explorer, ${N} x ${N}, ${TRIALS} trials, median of ${rounds}:`);
  console.log(`  page (one worker)        ${pageRate.toFixed(1)} trials/s`);
  console.log(`  native (one thread)      ${nativeRate.toFixed(1)} trials/s`);
  console.log(`  page / native            ${(pageRate / nativeRate).toFixed(2)}   (target >= 0.6)`);

  // Random fill: animation frames and opened cells from the start to percolation.
  await field("Grid size").fill("512");
  await page.getByRole("button", { name: "Reset", exact: true }).click();
  await field("Speed").fill("60");
  const fill = await page.evaluate(
    () =>
      new Promise((done) => {
        const start = performance.now();
        let frames = 0;
        let longest = 0;
        let last = start;
        const tick = (now) => {
          frames += 1;
          longest = Math.max(longest, now - last);
          last = now;
          if (document.getElementById("random-fill").getAttribute("aria-pressed") === "true") {
            requestAnimationFrame(tick);
          } else {
            const seconds = (now - start) / 1000;
            const cells = Number(
              document.getElementById("open-sites").textContent.replaceAll(",", ""),
            );
            done({ seconds, fps: frames / seconds, cells, longest });
          }
        };
        document.getElementById("random-fill").click();
        requestAnimationFrame(tick);
      }),
  );
  console.log("random fill, 512 x 512, full speed, until it percolates:");
  console.log(
    `  ${fill.cells} cells in ${fill.seconds.toFixed(2)} s (${Math.round(fill.cells / fill.seconds)} cells/s), ` +
      `${fill.fps.toFixed(1)} frames/s, longest frame ${fill.longest.toFixed(1)} ms`,
  );

  await field("Grid size").fill("1024");
  await field("Grid size").press("Enter");
  await page.getByRole("status").filter({ hasText: "0 of 1,048,576 cells open" }).waitFor();
  const gaps = await page.evaluate(
    () =>
      new Promise((done) => {
        let last = performance.now();
        let longest = 0;
        const tick = (now) => {
          longest = Math.max(longest, now - last);
          last = now;
          if (document.getElementById("random-fill").getAttribute("aria-pressed") === "true") {
            requestAnimationFrame(tick);
          } else {
            done(longest);
          }
        };
        document.getElementById("random-fill").click();
        requestAnimationFrame(tick);
      }),
  );
  console.log("random fill, 1024 x 1024, Compression off, full speed, until it percolates:");
  console.log(`  longest gap between frames ${gaps.toFixed(1)} ms   (target <= 50)`);

  const drag = await page.evaluate(
    () =>
      new Promise((done) => {
        const slider = document.getElementById("fraction");
        const positions = [];
        for (let k = 0; k <= 50; k += 1) positions.push(k / 50);
        for (let k = 49; k >= 0; k -= 1) positions.push(k / 50);
        let last = null;
        let longest = 0;
        let total = 0;
        let index = 0;
        const tick = (now) => {
          if (last !== null) {
            longest = Math.max(longest, now - last);
            total += now - last;
          }
          last = now;
          if (index < positions.length) {
            slider.value = String(positions[index]);
            slider.dispatchEvent(new Event("input", { bubbles: true }));
            index += 1;
            requestAnimationFrame(tick);
          } else {
            done({ frames: positions.length, mean: total / positions.length, longest });
          }
        };
        requestAnimationFrame(tick);
      }),
  );
  console.log("Fraction open slider, 1024 x 1024, 0 to 1 and back, a position a frame:");
  console.log(
    `  ${drag.frames} frames, ${drag.mean.toFixed(1)} ms a frame on average, longest ${drag.longest.toFixed(1)} ms   (target <= 50)`,
  );
} finally {
  await browser.close();
  server.close();
}
