// The explorer panel: reads its fields, runs the trials in a worker and shows the figures.
import { count, grouped, seed, showReading, wholeNumber, wholeNumbers } from "./fields.js";
import { download, statsJson, trialsCsv } from "./results.js";

const MAX_SIZE = 2048;
const MAX_SIZES = 8;
const MAX_TRIALS = 1000000;

// The exact mean beside the Monte Carlo one: their difference in standard errors of the Monte
// Carlo mean; "" for a size without exact figures.
export function exactComparison(run) {
  if (!run.exact) {
    return { mean: "", difference: "" };
  }
  const mean = run.exact.mean.toFixed(6);
  const { stddev } = run.values;
  if (stddev === null) {
    return { mean, difference: "not available (one trial)" };
  }
  const gap = run.values.mean - run.exact.mean;
  const standardError = stddev / Math.sqrt(run.trials);
  const sign = gap < 0 ? "−" : "+";
  return {
    mean,
    difference:
      standardError > 0
        ? `${sign}${Math.abs(gap).toFixed(6)} (${sign}${Math.abs(gap / standardError).toFixed(2)} standard errors)`
        : `${sign}${Math.abs(gap).toFixed(6)}`,
  };
}

export class ExplorerPanel {
  constructor(elements) {
    this.elements = elements;
    this.worker = null;
    this.progress = 0;
    elements.form.addEventListener("submit", (event) => {
      event.preventDefault();
      this.start();
    });
    elements.cancel.addEventListener("click", () => this.cancel());
    this.results = null;
    const name = (extension) => {
      const { sizes, trials, seed: runSeed } = this.results;
      return `percolation-stats-${sizes.join("_")}-${trials}-seed-${runSeed}.${extension}`;
    };
    elements.downloadJson.addEventListener("click", () =>
      download(name("json"), statsJson(this.results), "application/json"),
    );
    elements.downloadCsv.addEventListener("click", () =>
      download(name("csv"), trialsCsv(this.results), "text/csv"),
    );
    elements.downloadSvg.addEventListener("click", () =>
      download(name("svg"), this.results.svg, "image/svg+xml"),
    );
    this.showDownloads(false);
  }

  showDownloads(on) {
    const { downloadJson, downloadCsv, downloadSvg } = this.elements;
    for (const button of [downloadJson, downloadCsv, downloadSvg]) {
      button.disabled = !on;
    }
  }

  // The fields as they are, for the page's address.
  settings() {
    const { size, trials, seedField } = this.elements;
    return { size: size.value, trials: trials.value, seed: seedField.value };
  }

  setSettings({ size, trials, seed: seedText }) {
    const { elements } = this;
    if (size !== undefined) elements.size.value = size;
    if (trials !== undefined) elements.trials.value = trials;
    if (seedText !== undefined) elements.seedField.value = seedText;
  }

  read() {
    const { size, trials, seedField } = this.elements;
    const readings = [
      [size, wholeNumbers(size.value, 1, MAX_SIZE, MAX_SIZES, "Explorer sizes")],
      [trials, wholeNumber(trials.value, 1, MAX_TRIALS, "Trials")],
      [seedField, seed(seedField.value, "Explorer seed")],
    ];
    let ok = true;
    for (const [field, reading] of readings) {
      ok = showReading(field, reading) && ok;
    }
    return ok
      ? { sizes: readings[0][1].value, trials: readings[1][1].value, seed: readings[2][1].value }
      : null;
  }

  start() {
    const settings = this.read();
    if (!settings || this.worker) {
      return;
    }
    const { elements } = this;
    this.worker = new Worker(new URL("./explorer-worker.js", import.meta.url), { type: "module" });
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.finish(`The explorer stopped: ${event.message || "the worker failed"}.`);
    };
    this.progress = 0;
    elements.progress.max = settings.trials * settings.sizes.length;
    elements.progress.value = 0;
    for (const output of [
      elements.mean,
      elements.stddev,
      elements.ci95,
      elements.rate,
      elements.exactMean,
      elements.exactDifference,
    ]) {
      output.textContent = "";
    }
    elements.exactNote.hidden = true;
    elements.curve.replaceChildren();
    elements.curveRows.replaceChildren();
    const sides = settings.sizes.map((n) => `${n} × ${n}`).join(", ");
    elements.status.textContent = `Running ${count(settings.trials, "trial")} of ${settings.sizes.length === 1 ? "" : "each of "}${sides}…`;
    elements.sizesTable.hidden = true;
    this.results = null;
    this.showDownloads(false);
    this.running = settings;
    for (const field of [elements.size, elements.trials, elements.seedField]) {
      field.readOnly = true;
    }
    elements.run.disabled = true;
    elements.cancel.disabled = false;
    this.worker.postMessage(settings);
  }

  showSummary(summary) {
    const { elements } = this;
    const notAvailable = "not available (one trial)";
    elements.mean.textContent = summary.mean;
    elements.stddev.textContent = summary.stddev || notAvailable;
    elements.ci95.textContent = summary.ci95 || notAvailable;
    elements.rate.textContent = summary.rate;
  }

  receive(message) {
    const { elements } = this;
    if (message.type === "progress") {
      // The figures so far: the mean runs as the trials come in.
      this.progress = message.done;
      elements.progress.value = message.done;
      if (!this.cancelling) {
        elements.status.textContent = `${grouped(message.done)} of ${count(message.total, "trial")} done (now ${message.n} × ${message.n})…`;
      }
      this.showSummary(message.summary);
    } else if (message.type === "exact") {
      if (!this.cancelling) {
        elements.status.textContent = `Counting the exact figures of ${message.n} × ${message.n}…`;
      }
    } else if (message.type === "done") {
      const { runs } = message;
      if (runs.length === 0) {
        this.finish("Cancelled before any trial finished.");
        return;
      }
      this.showSummary(runs[0].summary);
      const comparison = exactComparison(runs[0]);
      elements.exactMean.textContent = comparison.mean || "not computed above 10 × 10";
      elements.exactDifference.textContent = comparison.difference;
      elements.exactNote.hidden = runs.every((r) => r.exact);
      elements.summaryCaption.textContent = `Threshold, ${runs[0].n} × ${runs[0].n}`;
      this.showSizes(runs);
      // The plot is the library's own, as percolation-stats draws these curves, with the exact
      // ones dashed over them; the download is what percolation-stats --plot writes.
      const plot = new DOMParser().parseFromString(message.plot, "image/svg+xml").documentElement;
      plot.setAttribute("role", "img");
      plot.setAttribute(
        "aria-label",
        runs.some((r) => r.exact)
          ? "Spanning probability R(p), Monte Carlo and exact (dashed), with the threshold marked"
          : "Spanning probability R(p) with the threshold marked",
      );
      elements.curve.replaceChildren(document.importNode(plot, true));
      const head = elements.curveRows.parentElement.tHead.rows[0];
      head.replaceChildren(
        ...["p", ...runs.map((r) => (runs.length === 1 ? "R(p)" : `R(p), ${r.n} × ${r.n}`))].map(
          (title) => {
            const cell = document.createElement("th");
            cell.scope = "col";
            cell.textContent = title;
            return cell;
          },
        ),
      );
      elements.curveRows.replaceChildren(
        ...runs[0].curve.map(([p], k) => {
          const row = document.createElement("tr");
          for (const text of [p, ...runs.map((r) => r.curve[k][1])]) {
            row.insertCell().textContent = text;
          }
          return row;
        }),
      );
      this.results = { ...this.running, runs, svg: message.svg };
      this.showDownloads(true);
      const finished = runs.reduce((sum, r) => sum + r.trials, 0);
      this.finish(
        message.cancelled
          ? `Cancelled after ${count(finished, "trial")}: the figures are those of the trials that finished.`
          : `${count(finished, "trial")} done.`,
      );
    } else if (message.type === "error") {
      this.finish(`The explorer stopped: ${message.message}.`);
    }
  }

  // With several sizes, a row of figures for each.
  showSizes(runs) {
    const { sizesTable } = this.elements;
    sizesTable.hidden = runs.length < 2;
    sizesTable.tBodies[0].replaceChildren(
      ...runs.map((run) => {
        const row = document.createElement("tr");
        const { mean, stddev, ci95, rate } = run.summary;
        const exact = exactComparison(run);
        const cells = [`${run.n} × ${run.n}`, grouped(run.trials), mean, stddev, ci95, rate];
        cells.push(exact.mean ? `${exact.mean}, ${exact.difference}` : "");
        for (const text of cells) {
          row.insertCell().textContent = text;
        }
        return row;
      }),
    );
  }

  // The worker stops after the batch under way and sends what finished.
  cancel() {
    if (this.worker && !this.cancelling) {
      this.cancelling = true;
      this.worker.postMessage({ type: "cancel" });
      this.elements.cancel.disabled = true;
      this.elements.status.textContent = `Cancelling after ${count(this.progress, "trial")}…`;
    }
  }

  finish(text) {
    this.worker?.terminate();
    this.worker = null;
    this.cancelling = false;
    this.elements.status.textContent = text;
    for (const field of [this.elements.size, this.elements.trials, this.elements.seedField]) {
      field.readOnly = false;
    }
    this.elements.run.disabled = false;
    this.elements.cancel.disabled = true;
  }
}
