// What the tests share: where the builds are, the module in node, the native programs.
import { execFileSync } from "node:child_process";
import { after, afterEach, before, beforeEach } from "node:test";
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { startServer } from "../serve.mjs";

const webFolder = fileURLToPath(new URL("..", import.meta.url));

// The built page (PERCOLATION_WEB_BUILD) and the native build (PERCOLATION_NATIVE_BUILD).
export const pageFolder = resolve(
  process.env.PERCOLATION_WEB_BUILD ?? join(webFolder, "../build-web/web"),
);
export const nativeFolder = resolve(
  process.env.PERCOLATION_NATIVE_BUILD ?? join(webFolder, "../build"),
);

function needFile(path, what) {
  if (!existsSync(path)) {
    throw new Error(`${path} is missing: ${what}`);
  }
  return path;
}

// Chromium: the CHROMIUM setting, or the first of its usual names on the PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const folder of (process.env.PATH ?? "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      if (folder && existsSync(join(folder, name))) {
        return join(folder, name);
      }
    }
  }
  throw new Error("Chromium is not on the PATH: install it (Debian: chromium) or set CHROMIUM");
}

export async function loadModule() {
  const script = needFile(
    join(pageFolder, "percolation.mjs"),
    "build the page (cmake --preset web)",
  );
  const { default: create } = await import(script);
  return create({ wasmBinary: readFileSync(join(pageFolder, "percolation.wasm")) });
}

export function native(program, args, input = "") {
  const path = needFile(join(nativeFolder, program), "build the native tools first");
  return execFileSync(path, args, { input, encoding: "utf8", maxBuffer: 1 << 28 });
}

// A small seeded generator (mulberry32) so that failing sequences repeat.
export function randomSource(seed) {
  let state = seed >>> 0;
  return (bound) => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (((t ^ (t >>> 14)) >>> 0) / 4294967296) * bound;
  };
}

// Collects what a page reports as going wrong (its errors, console errors and warnings), which
// every browser test must end without.
export function watchProblems(page) {
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warning") {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  return problems;
}

// A browser test file's set-up: the built page served and one Chromium, from before its first
// test to after its last; with `viewport`, a fresh page of that size for each test
// (`suite.page`), which must end without problems. `suite.open(address)` loads the page at an
// address and waits for its status.
export function browserSuite({ viewport } = {}) {
  const suite = { origin: "", browser: null, page: null };
  let server;
  let problems = [];
  before(async () => {
    server = await startServer(pageFolder);
    suite.origin = `http://127.0.0.1:${server.address().port}`;
    suite.browser = await chromium.launch({ executablePath: chromiumPath() });
  });
  after(async () => {
    await suite.browser?.close();
    server?.close();
  });
  if (viewport) {
    beforeEach(async () => {
      suite.page = await suite.browser.newPage({ viewport });
      problems = watchProblems(suite.page);
    });
    afterEach(async () => {
      await suite.page.close();
      assert.deepEqual(problems, []);
    });
  }
  suite.open = async (address = "") => {
    await suite.page.goto(`${suite.origin}/#${address}`);
    await suite.page.getByRole("status").filter({ hasText: "percolate" }).waitFor();
  };
  return suite;
}
