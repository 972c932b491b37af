// The explorer panel: reads its fields, runs the trials in a worker and shows the figures.
import { count, grouped, showReading, sizesWithTrials, wholeNumber } from "./fields.js";
import { download, trialsCsv } from "./results.js";

const MAX_SIZE = 2048;
const MAX_SIZES = 8;
const MAX_TRIALS = 1000000;
// Each trial's observables are kept (401 points, or the p values asked), so fewer trials fit
// the module's memory: 10 000 at 401 points, fewer at more p.
const MAX_OBSERVABLE_TRIALS = 10000;
const MAX_OBSERVABLE_VALUES = MAX_OBSERVABLE_TRIALS * 401;
// percolation-stats --estimate-pc's jackknife groups by default.
const ESTIMATE_GROUPS = 100;
// Table cells a frame when a table is long, so that no frame waits for all of them.
const CELLS_A_FRAME = 3000;
// Milliseconds a frame for the plot's point lists.
const PLOT_MS_A_FRAME = 8;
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
  return rowsOf(runs[0]).map(([p], k) => [p, ...runs.flatMap((r) => pick(rowsOf(r)[k]))]);
}

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

// A table body's rows from their texts, some thousands of cells a frame; resolves once all are
// in, or once live() says a newer run has the table.
function fillRows(body, texts, live) {
  body.replaceChildren();
  const rowsAFrame = Math.max(20, Math.floor(CELLS_A_FRAME / (texts[0]?.length ?? 1)));
  return new Promise((resolve) => {
    let next = 0;
    const more = () => {
      if (!live()) {
        resolve();
        return;
      }
      const end = Math.min(texts.length, next + rowsAFrame);
      const part = document.createDocumentFragment();
      for (; next < end; next += 1) {
        const row = document.createElement("tr");
        for (const text of texts[next]) {
          row.insertCell().textContent = text;
        }
        part.append(row);
      }
      body.append(part);
      if (next < texts.length) {
        requestAnimationFrame(more);
      } else {
        resolve();
      }
    };
    more();
  });
}

// The plot's SVG into the container, its long point lists (a curve's or band's thousand
// points, eight sizes in four panels at 1001 p) set some milliseconds a frame after the rest:
// parsed all at once, the largest plots held a frame for a tenth of a second. The promise
// resolves once all are in, or once live() says a newer run has the plot.
function showPlot(container, svg, live) {
  const lists = [];
  container.innerHTML = svg.replace(/ points="([^"]*)"/g, (_, points) => {
    lists.push(points);
    return ' points=""';
  });
  const shapes = container.querySelectorAll("[points]");
  return (async () => {
    for (let next = 0; next < shapes.length;) {
      await nextFrame();
      if (!live()) {
        return;
      }
      const end = performance.now() + PLOT_MS_A_FRAME;
      do {
        shapes[next].setAttribute("points", lists[next]);
        next += 1;
      } while (next < shapes.length && performance.now() < end);
    }
  })();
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

// What the worker runs as the command's study (StudyRun) rather than the plain trials with the
// exact figures: the torus, the observables, another lattice or model, p values, trials per size.
export function isStudy(settings) {
  return (
    settings.boundary === "periodic" ||
    settings.observables ||
    otherLattice(settings) ||
    Boolean(settings.ps) ||
    settings.perSize
  );
}

export class ExplorerPanel {
  // studyProblem(settings): why the study cannot run them ("" when it can), from the bindings;
  // checkP(text): the p values field read as the command reads --p ({ values } or { error });
  // checkSeed(text, name): the seed as the command reads --seed ({ value } or { error });
  // fitCorrectionProblem(lattice): why Fit correction is refused on the lattice ("" if it is not).
  constructor(elements, { studyProblem, checkP, checkSeed, fitCorrectionProblem } = {}) {
    this.elements = elements;
    this.studyProblem = studyProblem;
    this.checkP = checkP;
    this.checkSeed = checkSeed;
    this.fitCorrectionProblem = fitCorrectionProblem;
    this.worker = null;
    this.progress = 0;
    elements.form.addEventListener("submit", (event) => {
      event.preventDefault();
      this.start();
    });
    elements.cancel.addEventListener("click", () => this.cancel());
    // The Trials field is unused while the sizes carry their own trials.
    elements.size.addEventListener("input", () => this.showTrialsUse());
    this.results = null;
    const name = (extension) => {
      const { sizes, sizeTrials, perSize, seed: runSeed, boundary, observables } = this.results;
      const { lattice, model, ps } = this.results;
      const other = otherLattice(this.results) ? `-${lattice}-${model}` : "";
      const corrected =
        this.results.estimate && this.results.fitCorrection ? "-fit-correction" : "";
      const kind = `${other}${boundary === "periodic" ? "-periodic" : ""}${observables ? "-observables" : ""}${ps ? "-p-values" : ""}${corrected}`;
      const runs = perSize
        ? sizes.map((n, i) => `${n}x${sizeTrials[i]}`).join("_")
        : `${sizes.join("_")}-${sizeTrials[0]}`;
      return `percolation-stats-${runs}-seed-${runSeed}${kind}.${extension}`;
    };
    elements.downloadJson.addEventListener("click", () =>
      download(name("json"), this.results.json, "application/json"),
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

  showTrialsUse() {
    const { size, trials } = this.elements;
    trials.disabled = size.value.includes(":");
    if (trials.disabled) {
      showReading(trials, {});
    }
  }

  // The fields as they are, for the page's address.
  settings() {
    const { size, trials, seedField, boundary, observables, lattice, model, pField } =
      this.elements;
    return {
      fitCorrection: this.elements.fitCorrection.checked,
      size: size.value,
      p: pField.value,
      trials: trials.value,
      seed: seedField.value,
      boundary: boundary.value,
      observables: observables.checked,
      lattice: lattice.value,
      model: model.value,
    };
  }

  setSettings({ size, p, trials, seed: seedText, boundary, observables, lattice, model, ...rest }) {
    const { elements } = this;
    if (rest.fitCorrection !== undefined) elements.fitCorrection.checked = rest.fitCorrection;
    if (p !== undefined) elements.pField.value = p;
    if (boundary !== undefined) elements.boundary.value = boundary;
    if (lattice !== undefined) elements.lattice.value = lattice;
    if (model !== undefined) elements.model.value = model;
    if (observables !== undefined) elements.observables.checked = observables;
    if (size !== undefined) elements.size.value = size;
    if (trials !== undefined) elements.trials.value = trials;
    if (seedText !== undefined) elements.seedField.value = seedText;
    this.showTrialsUse();
  }

  // The p values asked: { value: null } for the points' grid, else the bindings' reading.
  readP() {
    // Spaces around the commas and colons are let pass, as in the sizes field.
    const text = this.elements.pField.value.trim().replace(/\s*([,:])\s*/g, "$1");
    if (text === "") {
      return { value: null };
    }
    const reading = this.checkP?.(text) ?? { error: "p values cannot be read here." };
    return reading.error ? { error: `${reading.error}.` } : { value: Array.from(reading.values) };
  }

  read() {
    const { size, trials, seedField, boundary, observables, lattice, model, pField } =
      this.elements;
    const pReading = this.readP();
    const points = pReading.value?.length ?? 401;
    const maxTrials = observables.checked
      ? Math.min(MAX_OBSERVABLE_TRIALS, Math.floor(MAX_OBSERVABLE_VALUES / points))
      : MAX_TRIALS;
    const sizesReading = sizesWithTrials(
      size.value,
      1,
      MAX_SIZE,
      MAX_SIZES,
      maxTrials,
      "Explorer sizes",
    );
    const perSize = Boolean(sizesReading.value?.trials);
    // As --fit-correction: with the estimate, which is the torus's, of three or more sizes.
    const correction = !this.elements.fitCorrection.checked
      ? {}
      : boundary.value !== "periodic"
        ? {
            error:
              "Fit correction goes with the threshold estimate, on the torus (periodic boundary).",
          }
        : (sizesReading.value?.sizes.length ?? 3) < 3
          ? {
              error:
                "Fit correction needs three or more different sizes: it fits three parameters.",
            }
          : this.fitCorrectionProblem?.(lattice.value)
            ? { error: this.fitCorrectionProblem(lattice.value) }
            : {};
    const readings = [
      [size, sizesReading],
      [trials, perSize ? {} : wholeNumber(trials.value, 1, maxTrials, "Trials")],
      [
        seedField,
        this.checkSeed?.(seedField.value.trim(), "Explorer seed") ?? {
          error: "The seed cannot be read here.",
        },
      ],
      [pField, pReading],
      [this.elements.fitCorrection, correction],
    ];
    let ok = true;
    for (const [field, reading] of readings) {
      ok = showReading(field, reading) && ok;
    }
    if (!ok) {
      return null;
    }
    const { sizes } = sizesReading.value;
    const sizeTrials = perSize ? sizesReading.value.trials : sizes.map(() => readings[1][1].value);
    const settings = {
      sizes,
      sizeTrials,
      perSize,
      // The most of any size, as the command's trials.
      trials: Math.max(...sizeTrials),
      ps: pReading.value,
      fitCorrection: this.elements.fitCorrection.checked,
      seed: readings[2][1].value,
      boundary: boundary.value === "periodic" ? "periodic" : "open",
      observables: observables.checked,
      lattice: LATTICES.includes(lattice.value) ? lattice.value : "square",
      model: model.value === "bond" ? "bond" : "site",
    };
    // The sizes a study takes depend on the lattice, model and boundary: the bindings say.
    const study = isStudy(settings);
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
    // A run that ends with every trial (and the estimate) is one an address can ask again.
    this.startedWith = JSON.stringify(this.settings());
    this.completed = null;
    this.worker = new Worker(new URL("./explorer-worker.js", import.meta.url), { type: "module" });
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.finish(`The explorer stopped: ${event.message || "the worker failed"}.`);
    };
    this.progress = 0;
    this.generation = (this.generation ?? 0) + 1;
    this.estimating = false;
    this.runs = [];
    elements.progress.max = settings.sizeTrials.reduce((sum, t) => sum + t, 0);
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
    elements.estimate.hidden = true;
    const periodic = settings.boundary === "periodic";
    elements.meanLabel.textContent = periodic
      ? "Mean fraction open at first wrap"
      : "Mean threshold";
    const sides = settings.sizes.map((n) => shape(n, settings.lattice)).join(", ");
    const lattice = otherLattice(settings)
      ? ` (${settings.lattice} lattice, ${settings.model === "bond" ? "bonds" : "sites"})`
      : "";
    const trialsText = settings.perSize
      ? `${settings.sizes.map((n, i) => `${grouped(settings.sizeTrials[i])} of ${shape(n, settings.lattice)}`).join(", ")} trials`
      : `${count(settings.trials, "trial")} of ${settings.sizes.length === 1 ? "" : "each of "}${sides}`;
    const at = settings.ps ? `, at ${count(settings.ps.length, "p value")}` : "";
    elements.status.textContent = `Running ${trialsText}${lattice}${periodic ? " on the torus" : ""}${at}…`;
    elements.sizesTable.hidden = true;
    this.results = null;
    this.showDownloads(false);
    this.running = settings;
    for (const field of [elements.size, elements.trials, elements.seedField, elements.pField]) {
      field.readOnly = true;
    }
    for (const control of [
      elements.boundary,
      elements.observables,
      elements.lattice,
      elements.model,
      elements.fitCorrection,
    ]) {
      control.disabled = true;
    }
    elements.run.disabled = true;
    elements.cancel.disabled = false;
    this.worker.postMessage({ ...settings, groups: ESTIMATE_GROUPS });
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
    } else if (message.type === "size") {
      this.runs.push(message.run);
    } else if (message.type === "done") {
      this.shown = this.showRuns({ ...message, runs: this.runs });
    } else if (message.type === "estimate") {
      // After the runs' tables, which may still be filling.
      this.shown.then(() => {
        if (!this.worker) {
          return; // cancelled meanwhile
        }
        // None when the bindings find the sizes cannot give one (the panel refuses those first).
        if (message.estimate) {
          this.showEstimate(message.estimate);
        }
        this.results.estimate = message.estimate;
        this.results.json = message.json;
        this.showDownloads(true);
        this.completed = this.startedWith;
        this.finish(this.doneText);
      });
    } else if (message.type === "error") {
      this.finish(`The explorer stopped: ${message.message}.`);
    }
  }

  // The runs' figures, tables and plot; then done, unless the estimate follows.
  async showRuns(message) {
    const { elements } = this;
    const { runs } = message;
    if (runs.length === 0) {
      this.finish("Cancelled before any trial finished.");
      return;
    }
    this.showSummary(runs[0].summary);
    const other = otherLattice(this.running);
    const study = isStudy(this.running);
    const comparison = exactComparison(runs[0]);
    elements.exactMean.textContent =
      comparison.mean ||
      (other
        ? "not computed for this lattice or model"
        : this.running.boundary === "periodic" || this.running.observables
          ? "not computed on the torus or with the observables"
          : "not computed above 10 × 10");
    elements.exactDifference.textContent = comparison.difference;
    elements.exactNote.hidden = study || runs.every((r) => r.exact);
    elements.summaryCaption.textContent = `${this.running.boundary === "periodic" ? "First wrap" : "Threshold"}, ${shape(runs[0].n, this.running.lattice)}`;
    this.showSizes(runs);
    // The plot and the tables each in a frame of their own.
    await nextFrame();
    // The plot is the library's own, as percolation-stats draws these curves, with the exact
    // ones dashed over them; the download is what percolation-stats --plot writes.
    // Parsed straight into the page: a parsed document imported whole would be copied again.
    // Cancel during the estimate lets a new run start while these are still coming in.
    const generation = this.generation;
    const live = () => this.generation === generation;
    const plotted = showPlot(elements.curve, message.plot, live);
    const plot = elements.curve.querySelector("svg");
    plot.setAttribute("role", "img");
    plot.setAttribute(
      "aria-label",
      study
        ? this.studyLabel()
        : runs.some((r) => r.exact)
          ? "Spanning probability R(p), Monte Carlo with its standard error shaded and exact (dashed), with the threshold marked"
          : "Spanning probability R(p) with its standard error shaded and the threshold marked",
    );
    this.results = { ...this.running, runs, svg: message.svg, json: message.json, estimate: null };
    const finished = runs.reduce((sum, r) => sum + r.trials, 0);
    this.finished = finished;
    this.doneText = message.cancelled
      ? `Cancelled after ${count(finished, "trial")}: the figures are those of the trials that finished.`
      : `${count(finished, "trial")} done.`;
    if (message.estimating) {
      // The worker goes on to the estimate; Cancel still stops it.
      this.estimating = true;
      elements.status.textContent = `${count(finished, "trial")} done; estimating p_c from the sizes' crossings…`;
    }
    if (!message.estimating) {
      // The worker has finished: nothing is left to cancel while the tables fill.
      elements.cancel.disabled = true;
    }
    await plotted;
    await nextFrame();
    if (!live()) {
      return;
    }
    await (study ? this.showStudyTables(runs, live) : this.showCurveTable(runs, live));
    if (!message.estimating) {
      this.showDownloads(true);
      this.completed = message.cancelled ? null : this.startedWith;
      this.finish(this.doneText);
    }
  }

  // percolation-stats --estimate-pc's lines: the fit's heading, the crossings of each size and
  // the estimate with its checks, in the command's digits.
  showEstimate(estimate) {
    const { elements } = this;
    elements.estimateHeading.replaceChildren(
      ...estimate.heading.map((line) => {
        const item = document.createElement("p");
        item.textContent = line;
        return item;
      }),
    );
    const titles = estimate.sizeCrossings
      ? ["N", "crossing", "error"]
      : ["N", "crossing", "error", "residual", "in errors"];
    elements.estimateCrossings.tHead.rows[0].replaceChildren(...headCells(titles));
    elements.estimateCrossings.tBodies[0].replaceChildren(
      ...estimate.rows.map((cells) => {
        const row = document.createElement("tr");
        for (const text of cells) {
          row.insertCell().textContent = text;
        }
        return row;
      }),
    );
    elements.estimateLines.tBodies[0].replaceChildren(
      ...estimate.lines.map(({ label, value }) => {
        const row = document.createElement("tr");
        const head = document.createElement("th");
        head.scope = "row";
        head.textContent = label;
        row.append(head);
        row.insertCell().textContent = value;
        return row;
      }),
    );
    elements.estimate.hidden = false;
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
  showStudyTables(runs, live) {
    const { elements } = this;
    const several = runs.length > 1;
    const of = (r, title) => (several ? `${title}, ${shape(r.n, this.running.lattice)}` : title);
    const curveRows = (r) => r.values.text.curve;
    const head = elements.curveRows.parentElement.tHead.rows[0];
    if (this.running.boundary !== "periodic") {
      head.replaceChildren(...headCells(["p", ...runs.flatMap((r) => [of(r, "R(p)"), "error"])]));
    } else if (several) {
      const titles = runs.flatMap((r) => [of(r, "R_e"), "error", of(r, "R_b"), "error"]);
      head.replaceChildren(...headCells(["p", ...titles]));
    } else {
      const titles = ["R_h", "error", "R_v", "error", "R_e", "error", "R_b", "error"];
      head.replaceChildren(...headCells(["p", ...titles]));
    }
    const columns = this.running.boundary === "periodic" && several ? 5 : 1;
    const filled = fillRows(
      elements.curveRows,
      sideBySide(runs, curveRows, (row) => row.slice(columns)),
      live,
    );
    elements.observablesValues.hidden = !this.running.observables;
    if (!this.running.observables) {
      return filled;
    }
    const titles = runs.flatMap((r) => [of(r, "P"), "error", of(r, "chi"), "error"]);
    elements.observablesRows.parentElement.tHead.rows[0].replaceChildren(
      ...headCells(["p", ...titles]),
    );
    // One table after the other: filled together, their cells a frame would be twice as many.
    return filled.then(
      () =>
        live() &&
        fillRows(
          elements.observablesRows,
          sideBySide(
            runs,
            (r) => r.values.text.observables,
            (row) => row.slice(1),
          ),
          live,
        ),
    );
  }

  showCurveTable(runs, live) {
    const { elements } = this;
    const head = elements.curveRows.parentElement.tHead.rows[0];
    head.replaceChildren(
      ...headCells([
        "p",
        ...runs.flatMap((r) => [runs.length === 1 ? "R(p)" : `R(p), ${r.n} × ${r.n}`, "error"]),
      ]),
    );
    return fillRows(
      elements.curveRows,
      sideBySide(
        runs,
        (r) => r.curve,
        (row) => row.slice(1),
      ),
      live,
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
    if (this.worker && this.estimating) {
      // The estimate is one long call in the worker: it ends with the worker.
      this.finish(
        `Cancelled while estimating p_c: the figures are those of all ${count(this.finished, "trial")}, without the estimate.`,
      );
      this.showDownloads(true);
      return;
    }
    if (this.worker && !this.cancelling) {
      this.cancelling = true;
      this.worker.postMessage({ type: "cancel" });
      this.elements.cancel.disabled = true;
      this.elements.status.textContent = `Cancelling after ${count(this.progress, "trial")}…`;
    }
  }

  // Whether the figures shown are those of a whole run of the fields as they are now, so that
  // running them again gives the same figures (the trials are deterministic given the seed).
  shownRunIsWhole() {
    return this.completed !== null && this.completed === JSON.stringify(this.settings());
  }

  finish(text) {
    this.onFinish?.();
    this.worker?.terminate();
    this.worker = null;
    this.cancelling = false;
    this.estimating = false;
    this.elements.status.textContent = text;
    const { size, trials, seedField, pField } = this.elements;
    for (const field of [size, trials, seedField, pField]) {
      field.readOnly = false;
    }
    const { boundary, observables, lattice, model, fitCorrection } = this.elements;
    for (const control of [boundary, observables, lattice, model, fitCorrection]) {
      control.disabled = false;
    }
    this.elements.run.disabled = false;
    this.elements.cancel.disabled = true;
  }
}
