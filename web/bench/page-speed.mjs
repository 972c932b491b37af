// The page's speed in Chromium against the native library, measured in one run:
//  - the explorer, one worker, N = 256: trials per second over percolation-stats --threads 1;
//  - random fill of a 512 x 512 grid at full speed: frames per second and cells per second;
//  - at 1024 x 1024, Compression off: the longest gap between frames during a random fill to
//    percolation, and the Fraction open slider dragged from 0 to 1 and back, a position a frame.
//  - at 1024 x 1024, the longest frame gap of each action: size change, Fraction open 0 -> 1 and
//    1 -> 0.6, Colour clusters on and off, the slider with the clusters on, Compression on and
//    off, Projector on and off, Reset.
//   node bench/page-speed.mjs [ROUNDS]     (from web/, after the native and web builds; with
//   ROUNDS 0 only the frame gaps of the actions)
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

  if (rounds > 0) {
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
    console.log(
      `  page / native            ${(pageRate / nativeRate).toFixed(2)}   (target >= 0.6)`,
    );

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
  }
  await actionGaps(page, field);
} finally {
  await browser.close();
  server.close();
}

// The longest gap between frames while each action runs and the page settles after it (the
// figures counted, the clusters' picture made: a few seconds each at 1024 x 1024).
async function actionGaps(page, field) {
  const cells = 1024 * 1024;
  // Waits for the figures to be counted (none reads "…", no note says it is counting), then
  // `ms` more; notes when they were.
  let started = 0;
  let counted = null;
  const settle = async (ms = 2500) => {
    await page.waitForFunction(
      () =>
        document.getElementById("figures-note").textContent === "" &&
        !document.getElementById("groups").textContent.includes("…") &&
        !document.getElementById("longest-path").textContent.includes("…"),
      null,
      { timeout: 600000, polling: 10 },
    );
    counted = Date.now() - started;
    await page.waitForTimeout(ms);
  };
  const measure = async (name, action) => {
    await page.evaluate(() => {
      const record = { last: performance.now(), longest: 0, running: true };
      window.gapRecord = record;
      const tick = (time) => {
        if (record.running) {
          record.longest = Math.max(record.longest, time - record.last);
          record.last = time;
          requestAnimationFrame(tick);
        }
      };
      requestAnimationFrame(tick);
    });
    started = Date.now();
    counted = null;
    await action();
    const longest = await page.evaluate(() => {
      window.gapRecord.running = false;
      return window.gapRecord.longest;
    });
    const figures = counted === null ? "" : `, figures counted after ${counted} ms`;
    console.log(`  ${name.padEnd(44)} ${longest.toFixed(1)} ms${figures}`);
  };
  const slider = (value) =>
    page.evaluate((v) => {
      const fraction = document.getElementById("fraction");
      fraction.value = String(v);
      fraction.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);
  const open = (count) =>
    page.waitForFunction(
      (text) => document.getElementById("open-sites").textContent === text,
      count.toLocaleString("en"),
      { timeout: 600000 },
    );
  console.log(
    "the longest frame gap of each action at 1024 x 1024, Compression off (target <= 50):",
  );
  await field("Grid size").fill("64");
  await field("Grid size").press("Enter");
  await settle(500);
  await measure("size change to 1024", async () => {
    await field("Grid size").fill("1024");
    await field("Grid size").press("Enter");
    await page.getByRole("status").filter({ hasText: "0 of 1,048,576 cells open" }).waitFor();
    await settle();
  });
  await measure("Fraction open 0 -> 1", async () => {
    await slider(1);
    await open(cells);
    await page.waitForTimeout(2500);
  });
  await measure("Fraction open 1 -> 0.6, figures counted", async () => {
    await slider(0.6);
    await open(Math.ceil(0.6 * cells));
    await settle();
  });
  await measure("Colour clusters on", async () => {
    await field("Colour clusters").check();
    await page.waitForTimeout(2500);
  });
  await measure("Colour clusters off", async () => {
    await field("Colour clusters").uncheck();
    await page.waitForTimeout(2500);
  });
  await field("Colour clusters").check();
  await measure("clusters on: Fraction open 0.6 -> 0.3 -> 0.6", async () => {
    await slider(0.3);
    await open(Math.ceil(0.3 * cells));
    await page.waitForTimeout(1500);
    await slider(0.6);
    await open(Math.ceil(0.6 * cells));
    await settle();
  });
  await measure("clusters on: random fill for 2 s, then Pause", async () => {
    await slider(0.3);
    await open(Math.ceil(0.3 * cells));
    await settle(500);
    await page.getByRole("button", { name: "Random fill", exact: true }).click();
    await page.waitForTimeout(2000);
    await page.getByRole("button", { name: "Pause", exact: true }).click();
    await settle();
  });
  await field("Colour clusters").uncheck();
  await measure("Compression on, figures counted again", async () => {
    await field("Compression").check();
    await settle();
  });
  await measure("Compression off, figures counted again", async () => {
    await field("Compression").uncheck();
    await settle();
  });
  await measure("Projector on and off", async () => {
    await field("Projector").check();
    await page.waitForTimeout(1000);
    await field("Projector").uncheck();
    await page.waitForTimeout(1000);
  });
  await measure("Reset", async () => {
    await page.getByRole("button", { name: "Reset", exact: true }).click();
    await open(0);
    await settle();
  });
  await measure("size change to 1000", async () => {
    await field("Grid size").fill("1000");
    await field("Grid size").press("Enter");
    await page.getByRole("status").filter({ hasText: "0 of 1,000,000 cells open" }).waitFor();
    await settle();
  });
}
