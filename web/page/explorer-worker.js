// Runs the explorer's trials off the page's thread, on the same module as the page: each size
// in turn, the same trials of the seed for each. After each batch it posts the running figures
// and lets a message in: Cancel ends the run there, with the results of the trials that
// finished.
import createPercolationModule from "./percolation.mjs";

const CURVE_POINTS = 101; // as percolation-stats --curve
const BATCH_SECONDS = 0.05;

const ready = createPercolationModule();
let cancelled = false;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

function result(explorer, n) {
  return {
    n,
    trials: explorer.done(),
    summary: explorer.summary(),
    curve: explorer.curve(CURVE_POINTS),
    svg: explorer.curveSvg(CURVE_POINTS),
    values: explorer.values(CURVE_POINTS),
    seconds: explorer.elapsed(),
    counts: Array.from(explorer.trialCounts()),
  };
}

async function run({ sizes, trials, seed }) {
  const module = await ready;
  const runs = [];
  let batch = 1;
  for (const [index, n] of sizes.entries()) {
    const explorer = new module.ExplorerRun(n, seed);
    try {
      while (explorer.done() < trials && !cancelled) {
        const before = explorer.elapsed();
        explorer.run(Math.min(batch, trials - explorer.done()));
        postMessage({
          type: "progress",
          done: index * trials + explorer.done(),
          total: sizes.length * trials,
          n,
          summary: explorer.summary(),
        });
        const took = explorer.elapsed() - before;
        // Batches of about BATCH_SECONDS keep the progress bar moving at little cost.
        batch = took > 0 ? Math.max(1, Math.round((batch * BATCH_SECONDS) / took)) : batch * 2;
        await nextTask();
      }
      if (explorer.done() > 0) {
        runs.push(result(explorer, n));
      }
    } finally {
      explorer.delete();
    }
    if (cancelled) {
      break;
    }
  }
  if (runs.length === 0) {
    postMessage({ type: "done", runs, cancelled });
    return;
  }
  // One size: the command's own plot of it; several: its plot of several sizes, whose trials
  // are as many for each (after a Cancel, the sizes that finished all their trials).
  const complete = runs.filter((r) => r.trials === runs[0].trials);
  const svg =
    sizes.length === 1
      ? runs[0].svg
      : module.sizesCurveSvg(
          complete[0].trials,
          complete.map((r) => r.n),
          complete.map((r) => r.counts),
          CURVE_POINTS,
        );
  postMessage({ type: "done", runs, cancelled, svg });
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
