// Runs the explorer's trials off the page's thread, on the same module as the page. After each
// batch it posts the running figures and lets a message in: Cancel ends the run there, with
// the results of the trials that finished.
import createPercolationModule from "./percolation.mjs";

const CURVE_POINTS = 101; // as percolation-stats --curve
const BATCH_SECONDS = 0.05;

const ready = createPercolationModule();
let cancelled = false;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

async function run({ n, trials, seed }) {
  const module = await ready;
  const explorer = new module.ExplorerRun(n, seed);
  try {
    let batch = 1;
    while (explorer.done() < trials && !cancelled) {
      const before = explorer.elapsed();
      explorer.run(Math.min(batch, trials - explorer.done()));
      postMessage({ type: "progress", done: explorer.done(), trials, summary: explorer.summary() });
      const took = explorer.elapsed() - before;
      // Batches of about BATCH_SECONDS keep the progress bar moving at little cost.
      batch = took > 0 ? Math.max(1, Math.round((batch * BATCH_SECONDS) / took)) : batch * 2;
      await nextTask();
    }
    if (explorer.done() === 0) {
      postMessage({ type: "done", trials: 0, cancelled });
      return;
    }
    postMessage({
      type: "done",
      trials: explorer.done(),
      cancelled,
      summary: explorer.summary(),
      curve: explorer.curve(CURVE_POINTS),
      svg: explorer.curveSvg(CURVE_POINTS),
      values: explorer.values(CURVE_POINTS),
      seconds: explorer.elapsed(),
      counts: Array.from(explorer.trialCounts()),
    });
  } finally {
    explorer.delete();
  }
}

self.onmessage = (event) => {
  if (event.data.type === "cancel") {
    cancelled = true;
    return;
  }
  run(event.data).catch((error) => {
    postMessage({ type: "error", message: String(error?.message ?? error) });
  });
};
