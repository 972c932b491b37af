// Writes docs/page-random-fill.png: the page during a random fill (here, once it percolated).
//   node web/screenshot.mjs        (after the page is built)
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startServer } from "./serve.mjs";
import { chromiumPath, pageFolder } from "./tests/support.mjs";

const output = fileURLToPath(new URL("../docs/page-random-fill.png", import.meta.url));
const server = await startServer(pageFolder);
const browser = await chromium.launch({ executablePath: chromiumPath() });
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 1000 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.getByRole("status").filter({ hasText: "percolate" }).waitFor();
  const field = (label) => page.getByLabel(label, { exact: true });
  await field("Grid size").fill("96");
  await field("Grid size").press("Enter");
  await field("Fraction p").fill("0.57");
  await page.getByRole("button", { name: "Fill to p", exact: true }).click();
  await field("Speed").fill("20");
  await page.getByRole("button", { name: "Random fill", exact: true }).click();
  await page.waitForTimeout(1500);
  await page.screenshot({ path: output });
  console.log(`wrote ${output}`);
} finally {
  await browser.close();
  server.close();
}
