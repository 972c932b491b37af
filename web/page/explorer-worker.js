// Runs the explorer's trials off the page's thread, on the same module as the page. Progress is
// posted between batches; Cancel ends the worker itself.
import createPercolationModule from "./percolation.mjs";

const CURVE_POINTS = 101; // as percolation-stats --curve
const BATCH_SECONDS = 0.05;

const ready = createPercolationModule();

async function run({ n, trials, seed }) {
  const module = await ready;
  const explorer = new module.ExplorerRun(n, seed);
  try {
    let batch = 1;
    while (explorer.done() < trials) {
      const before = explorer.elapsed();
      explorer.run(Math.min(batch, trials - explorer.done()));
      postMessage({ type: "progress", done: explorer.done(), trials });
      const took = explorer.elapsed() - before;
      // Batches of about BATCH_SECONDS keep the progress bar moving at little cost.
      batch = took > 0 ? Math.max(1, Math.round((batch * BATCH_SECONDS) / took)) : batch * 2;
    }
    postMessage({
      type: "done",
      trials,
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
  run(event.data).catch((error) => {
    postMessage({ type: "error", message: String(error?.message ?? error) });
  });
};
