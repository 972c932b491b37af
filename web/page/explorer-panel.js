// The explorer panel: reads its fields, runs the trials in a worker and shows the figures.
import { count, grouped, seed, showReading, wholeNumber, wholeNumbers } from "./fields.js";
import { download, statsJson, trialsCsv } from "./results.js";

const MAX_SIZE = 2048;
const MAX_SIZES = 8;
const MAX_TRIALS = 1000000;
// Each trial's observables are kept (401 points), so fewer trials fit the module's memory.
const MAX_OBSERVABLE_TRIALS = 10000;
// As percolation-stats --lattice takes them; the bindings check each size against the lattice.
export const LATTICES = ["square", "triangular", "honeycomb", "cubic"];

// "12 × 12", or "12 × 12 × 12" on the cubic lattice.
export function shape(n, lattice) {
  return lattice === "cubic" ? `${n} × ${n} × ${n}` : `${n} × ${n}`;
}

// Anything but the square lattice's sites: the study runs it, without exact figures.
export function otherLattice({ lattice, model }) {
  return lattice !== "square" || model !== "site";
}

// A table's head row of column titles.
function headCells(titles) {
  return titles.map((title) => {
    const cell = document.createElement("th");
    cell.scope = "col";
    cell.textContent = title;
    return cell;
  });
}

// Rows of the runs' text rows side by side: the first column (p) once, then `pick` of each
// run's row.
function sideBySide(runs, rowsOf, pick) {
  return rowsOf(runs[0]).map(([p], k) => {
    const row = document.createElement("tr");
    for (const text of [p, ...runs.flatMap((r) => pick(rowsOf(r)[k]))]) {
      row.insertCell().textContent = text;
    }
    return row;
  });
}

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
  // jsonNumber: how the downloaded JSON writes a number (the library's, as the command);
  // studyProblem(settings): why the study cannot run them ("" when it can), from the bindings.
  constructor(elements, { jsonNumber, studyProblem } = {}) {
    this.elements = elements;
    this.studyProblem = studyProblem;
    this.worker = null;
    this.progress = 0;
    elements.form.addEventListener("submit", (event) => {
      event.preventDefault();
      this.start();
    });
    elements.cancel.addEventListener("click", () => this.cancel());
    this.results = null;
    const name = (extension) => {
      const { sizes, trials, seed: runSeed, boundary, observables, lattice, model } = this.results;
      const other = otherLattice(this.results) ? `-${lattice}-${model}` : "";
      const kind = `${other}${boundary === "periodic" ? "-periodic" : ""}${observables ? "-observables" : ""}`;
      return `percolation-stats-${sizes.join("_")}-${trials}-seed-${runSeed}${kind}.${extension}`;
    };
    elements.downloadJson.addEventListener("click", () =>
      download(name("json"), statsJson(this.results, jsonNumber), "application/json"),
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
    const { size, trials, seedField, boundary, observables, lattice, model } = this.elements;
    return {
      size: size.value,
      trials: trials.value,
      seed: seedField.value,
      boundary: boundary.value,
      observables: observables.checked,
      lattice: lattice.value,
      model: model.value,
    };
  }

  setSettings({ size, trials, seed: seedText, boundary, observables, lattice, model }) {
    const { elements } = this;
    if (boundary !== undefined) elements.boundary.value = boundary;
    if (lattice !== undefined) elements.lattice.value = lattice;
    if (model !== undefined) elements.model.value = model;
    if (observables !== undefined) elements.observables.checked = observables;
    if (size !== undefined) elements.size.value = size;
    if (trials !== undefined) elements.trials.value = trials;
    if (seedText !== undefined) elements.seedField.value = seedText;
  }

  read() {
    const { size, trials, seedField, boundary, observables, lattice, model } = this.elements;
    const maxTrials = observables.checked ? MAX_OBSERVABLE_TRIALS : MAX_TRIALS;
    const readings = [
      [size, wholeNumbers(size.value, 1, MAX_SIZE, MAX_SIZES, "Explorer sizes")],
      [trials, wholeNumber(trials.value, 1, maxTrials, "Trials")],
      [seedField, seed(seedField.value, "Explorer seed")],
    ];
    let ok = true;
    for (const [field, reading] of readings) {
      ok = showReading(field, reading) && ok;
    }
    if (!ok) {
      return null;
    }
    const settings = {
      sizes: readings[0][1].value,
      trials: readings[1][1].value,
      seed: readings[2][1].value,
      boundary: boundary.value === "periodic" ? "periodic" : "open",
      observables: observables.checked,
      lattice: LATTICES.includes(lattice.value) ? lattice.value : "square",
      model: model.value === "bond" ? "bond" : "site",
    };
    // The sizes a study takes depend on the lattice, model and boundary: the bindings say.
    const study =
      settings.boundary === "periodic" || settings.observables || otherLattice(settings);
    const problem = study ? (this.studyProblem?.(settings) ?? "") : "";
    return showReading(size, problem ? { error: `Explorer sizes: ${problem}.` } : {})
      ? settings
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
    elements.observablesRows.replaceChildren();
    elements.observablesValues.hidden = true;
    const periodic = settings.boundary === "periodic";
    elements.meanLabel.textContent = periodic
      ? "Mean fraction open at first wrap"
      : "Mean threshold";
    const sides = settings.sizes.map((n) => shape(n, settings.lattice)).join(", ");
    const lattice = otherLattice(settings)
      ? ` (${settings.lattice} lattice, ${settings.model === "bond" ? "bonds" : "sites"})`
      : "";
    elements.status.textContent = `Running ${count(settings.trials, "trial")} of ${settings.sizes.length === 1 ? "" : "each of "}${sides}${lattice}${periodic ? " on the torus" : ""}…`;
    elements.sizesTable.hidden = true;
    this.results = null;
    this.showDownloads(false);
    this.running = settings;
    for (const field of [elements.size, elements.trials, elements.seedField]) {
      field.readOnly = true;
    }
    for (const control of [
      elements.boundary,
      elements.observables,
      elements.lattice,
      elements.model,
    ]) {
      control.disabled = true;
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
        elements.status.textContent = `${grouped(message.done)} of ${count(message.total, "trial")} done (now ${shape(message.n, this.running.lattice)})…`;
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
      const other = otherLattice(this.running);
      const study = this.running.boundary === "periodic" || this.running.observables || other;
      const comparison = exactComparison(runs[0]);
      elements.exactMean.textContent =
        comparison.mean ||
        (other
          ? "not computed for this lattice or model"
          : study
            ? "not computed on the torus or with the observables"
            : "not computed above 10 × 10");
      elements.exactDifference.textContent = comparison.difference;
      elements.exactNote.hidden = study || runs.every((r) => r.exact);
      elements.summaryCaption.textContent = `${this.running.boundary === "periodic" ? "First wrap" : "Threshold"}, ${shape(runs[0].n, this.running.lattice)}`;
      this.showSizes(runs);
      // The plot is the library's own, as percolation-stats draws these curves, with the exact
      // ones dashed over them; the download is what percolation-stats --plot writes.
      const plot = new DOMParser().parseFromString(message.plot, "image/svg+xml").documentElement;
      plot.setAttribute("role", "img");
      plot.setAttribute(
        "aria-label",
        study
          ? this.studyLabel()
          : runs.some((r) => r.exact)
            ? "Spanning probability R(p), Monte Carlo with its standard error shaded and exact (dashed), with the threshold marked"
            : "Spanning probability R(p) with its standard error shaded and the threshold marked",
      );
      elements.curve.replaceChildren(document.importNode(plot, true));
      if (study) {
        this.showStudyTables(runs);
      } else {
        this.showCurveTable(runs);
      }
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

  studyLabel() {
    const { boundary, observables } = this.running;
    const curve =
      boundary === "periodic"
        ? "Wrapping probabilities R_e (solid) and R_b (dashed), each with its standard error shaded"
        : "Spanning probability R(p) with its standard error shaded";
    return observables
      ? `${curve}, the largest cluster's fraction P and chi, the mean size of the others`
      : curve;
  }

  // The torus's R_h, R_v, R_e and R_b with their errors as the command prints them (R_e and R_b
  // of each size when there are several), and P and chi with their errors.
  showStudyTables(runs) {
    const { elements } = this;
    const several = runs.length > 1;
    const of = (r, title) => (several ? `${title}, ${shape(r.n, this.running.lattice)}` : title);
    const curveRows = (r) => r.values.text.curve;
    const head = elements.curveRows.parentElement.tHead.rows[0];
    if (this.running.boundary !== "periodic") {
      head.replaceChildren(...headCells(["p", ...runs.flatMap((r) => [of(r, "R(p)"), "error"])]));
      elements.curveRows.replaceChildren(...sideBySide(runs, curveRows, (row) => row.slice(1)));
    } else if (several) {
      const titles = runs.flatMap((r) => [of(r, "R_e"), "error", of(r, "R_b"), "error"]);
      head.replaceChildren(...headCells(["p", ...titles]));
      elements.curveRows.replaceChildren(...sideBySide(runs, curveRows, (row) => row.slice(5)));
    } else {
      const titles = ["R_h", "error", "R_v", "error", "R_e", "error", "R_b", "error"];
      head.replaceChildren(...headCells(["p", ...titles]));
      elements.curveRows.replaceChildren(...sideBySide(runs, curveRows, (row) => row.slice(1)));
    }
    elements.observablesValues.hidden = !this.running.observables;
    if (this.running.observables) {
      const titles = runs.flatMap((r) => [of(r, "P"), "error", of(r, "chi"), "error"]);
      elements.observablesRows.parentElement.tHead.rows[0].replaceChildren(
        ...headCells(["p", ...titles]),
      );
      elements.observablesRows.replaceChildren(
        ...sideBySide(
          runs,
          (r) => r.values.text.observables,
          (row) => row.slice(1),
        ),
      );
    }
  }

  showCurveTable(runs) {
    const { elements } = this;
    const head = elements.curveRows.parentElement.tHead.rows[0];
    head.replaceChildren(
      ...headCells([
        "p",
        ...runs.flatMap((r) => [runs.length === 1 ? "R(p)" : `R(p), ${r.n} × ${r.n}`, "error"]),
      ]),
    );
    elements.curveRows.replaceChildren(
      ...sideBySide(
        runs,
        (r) => r.curve,
        (row) => row.slice(1),
      ),
    );
  }

  // With several sizes, a row of figures for each.
  showSizes(runs) {
    const { sizesTable } = this.elements;
    sizesTable.hidden = runs.length < 2;
    sizesTable.tHead.rows[0].cells[2].textContent =
      this.running.boundary === "periodic" ? "mean fraction open at first wrap" : "mean threshold";
    sizesTable.tBodies[0].replaceChildren(
      ...runs.map((run) => {
        const row = document.createElement("tr");
        const { mean, stddev, ci95, rate } = run.summary;
        const exact = exactComparison(run);
        const cells = [shape(run.n, this.running.lattice), grouped(run.trials), mean, stddev, ci95];
        cells.push(rate);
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
    const { boundary, observables, lattice, model } = this.elements;
    for (const control of [boundary, observables, lattice, model]) {
      control.disabled = false;
    }
    this.elements.run.disabled = false;
    this.elements.cancel.disabled = true;
  }
}
