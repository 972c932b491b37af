// The page: one grid of the library, opened by hand or in the explorer's random order. All work
// in the module runs in slices of each animation frame bounded by time, so no frame is long
// and every control answers at once.
import createPercolationModule from "./percolation.mjs";
import { GRID_DEFAULTS, addressText, readAddress, restoreOpenings } from "./address.js";
import { ExplorerPanel } from "./explorer-panel.js";
import { count, fraction, grouped, showReading, wholeNumber } from "./fields.js";
import { ForestView } from "./forest-view.js";
import { GridFigures, MAX_FOREST, describeLattice } from "./grid-figures.js";
import { GridInput } from "./grid-input.js";
import { GridView } from "./grid-view.js";
import { LatticeGrid, LatticeView, isConsoleGrid } from "./lattice-grid.js";
import { placeLog } from "./projector.js";
import { CURVE_POINTS, download } from "./results.js";
import { TeachingPanel } from "./teaching.js";

const MAX_GRID = 1024;
const MAX_TRIAL = 99999999; // the highest trial index of the largest percolation-stats run
// Time per frame for the module's work and the drawing together: what the drawing took last
// time is left for it, the rest goes to the work, so a frame stays well under 50 ms.
const FRAME_MS = 20;
const MIN_WORK_MS = 2;
// Time a frame gives the clusters' colours.
const CLUSTER_MS = 8;
// The address follows what is on screen at most this often (browsers refuse faster updates).
const ADDRESS_MS = 1000;

const $ = (id) => document.getElementById(id);

// Speed slider position 0..60 to cells per second, 1 to a million, evenly on a log scale.
export const cellsPerSecond = (position) => Math.round(10 ** (position / 10));

// The fewest cells whose fraction of `cells` is at least p.
export const cellsForFraction = (p, cells) => Math.min(cells, Math.ceil(p * cells - 1e-9));

class Page {
  constructor(module) {
    this.module = module;
    this.squareView = new GridView($("grid"));
    this.latticeView = new LatticeView($("grid"));
    this.view = this.squareView;
    this.forest = new ForestView($("forest"), $("parents"), (cell) => this.highlightCell(cell));
    this.figures = new GridFigures(this.forest);
    this.built = null; // read through `grid`, which builds a grid still waiting for its frame
    this.beforeSlider = null; // the cells opened by hand that the slider closed, for Undo
    this.settings = null;
    this.task = null; // { kind: "fill" } or { kind: "fill-to", target }
    this.paused = false;
    this.owed = 0; // cells the random fill is behind on
    this.lastFrame = null;
    this.frameRequested = false;
    this.pictureDirty = true;
    this.renderMs = 10; // what drawing a frame took last time

    this.fields = {
      size: $("grid-size"),
      seed: $("seed"),
      trial: $("trial"),
      p: $("fill-p"),
    };
    this.addressAt = -Infinity;
    this.address = "";
    this.bindControls();
    this.input = new GridInput($("grid"), {
      view: () => this.view,
      side: () => this.settings?.n ?? null,
      cellState: (row, col) => this.cellState(row, col),
      open: (cells) => this.openCells(cells),
      select: (cell) => this.teaching?.selectCell(cell),
      hover: (cell) => this.hoverCell(cell),
      changed: () => this.changed(true),
    });
    const saved = new URLSearchParams(window.location.hash.slice(1));
    const { layer, explorer } = readAddress(saved);
    this.savedLayer = layer;
    this.explorerSettings = explorer;
    this.updateSpeed();
    this.build(this.readSettings() ?? GRID_DEFAULTS);
    if (!restoreOpenings(this.grid, saved)) {
      this.say("The address's openings do not all fit this grid: only those that do are shown.");
    }
    // A fill paused where the address was taken: Resume goes on from its next cell.
    if (saved.get("paused") === "1" && saved.has("k")) {
      this.paused = true;
      this.showTask();
    }
    // An address typed or pasted over this one opens what it says.
    window.addEventListener("hashchange", () => {
      if (window.location.hash.slice(1) !== this.address) {
        window.location.reload();
      }
    });
    this.changed(true);
  }

  updateAddress(time, now = false) {
    if (!now && time - this.addressAt < ADDRESS_MS) {
      return false;
    }
    const text = addressText(this);
    if (text !== this.address) {
      this.address = text;
      this.addressAt = time;
      window.history.replaceState(null, "", `#${text}`);
    }
    return true;
  }

  // The grid's settings from the fields, each bad field explained beside it; null if any is bad.
  readSettings() {
    const readings = {
      size: wholeNumber(this.fields.size.value, 1, MAX_GRID, "Grid size"),
      seed: this.module.checkSeed(this.fields.seed.value.trim(), "Seed"),
      trial: wholeNumber(this.fields.trial.value, 0, MAX_TRIAL, "Trial"),
    };
    const shape = {
      lattice: $("grid-lattice").value,
      model: $("grid-model").value,
      boundary: $("grid-boundary").value,
    };
    if (readings.size.error === undefined && !isConsoleGrid(shape)) {
      const problem = this.module.latticeGridProblem(
        shape.lattice,
        shape.model,
        shape.boundary,
        readings.size.value,
      );
      if (problem !== "") readings.size = { error: problem[0].toUpperCase() + problem.slice(1) };
    }
    let ok = true;
    for (const [key, reading] of Object.entries(readings)) {
      ok = showReading(this.fields[key], reading) && ok;
    }
    if (!ok) {
      return null;
    }
    return {
      n: readings.size.value,
      seed: readings.seed.value,
      trial: String(readings.trial.value),
      compression: $("compression").checked,
      ...shape,
    };
  }

  get cells() {
    this.settle();
    return this.built.elements?.() ?? this.settings.n * this.settings.n;
  }

  // The grid as last asked for: an action in the frame after Reset must not act on the old one.
  get grid() {
    this.settle();
    return this.built;
  }

  // Builds the grid waiting for its frame, if any; says whether it did.
  settle() {
    if (!this.pending) {
      return false;
    }
    const settings = this.pending;
    this.pending = null;
    this.build(settings);
    this.pictureDirty = true;
    this.drawOnly = true;
    this.changed();
    return true;
  }

  // A new grid, built in the next frame: a large one takes most of a frame to build.
  rebuild(settings) {
    if (!settings) {
      return;
    }
    this.stopTask(false);
    this.paused = false;
    this.pending = settings;
    this.changed(true);
  }

  build(settings) {
    this.built?.delete();
    this.settings = settings;
    const console = isConsoleGrid(settings);
    this.built = console
      ? new this.module.PageGrid(settings.n, settings.compression, settings.seed, settings.trial)
      : new LatticeGrid(this.module, settings);
    this.view = console ? this.squareView : this.latticeView;
    this.view.setSize(settings.n);
    this.showLattice(console);
    this.drawnClusters = null; // no clusters' picture of this grid is made yet
    // One cell a step where that is not too fine for the keys, else a ten-thousandth.
    $("fraction").step = String(Math.max(1 / this.cells, 0.0001));
    this.input.setSide(settings.n);
    this.figures.clear();
    this.say("");
  }

  bindControls() {
    for (const key of ["size", "seed", "trial"]) {
      this.fields[key].addEventListener("change", () => this.rebuild(this.readSettings()));
    }
    for (const id of ["grid-lattice", "grid-model", "grid-boundary"]) {
      $(id).addEventListener("change", () => this.rebuild(this.readSettings()));
    }
    $("layer").addEventListener("input", () => {
      this.showLayer();
      this.changed(true);
    });
    $("grid-controls").addEventListener("submit", (event) => {
      event.preventDefault();
      this.rebuild(this.readSettings());
    });
    $("compression").addEventListener("change", (event) => {
      // The console grid is rebuilt with the new setting and replays the openings in slices.
      const on = event.target.checked;
      this.grid.setCompression(on);
      this.settings.compression = on;
      this.figures.forgetParents();
      const openings = this.grid.openSites();
      this.say(
        openings === 0
          ? ""
          : `Compression ${on ? "on" : "off"}: the console's grid is built again ${on ? "with" : "without"} path compression and replays the ${count(openings, "opening")}, so its figures are those of the same cells opened ${on ? "with" : "without"} it.`,
      );
      this.changed();
    });
    $("reset").addEventListener("click", () => this.rebuild(this.readSettings()));
    $("step").addEventListener("click", () => {
      this.stopTask(true);
      if (this.grid.step() >= 0) {
        this.say("");
        this.changed(true);
      } else {
        this.say("Every cell is open already: Reset or a lower Fraction open closes some.");
      }
    });
    $("random-fill").addEventListener("click", () => {
      if (this.task?.kind === "fill") {
        this.stopTask(true);
      } else {
        this.startFill();
      }
    });
    $("stop").addEventListener("click", () => this.stopTask(true));
    $("copy-link").addEventListener("click", async () => {
      this.updateAddress(performance.now(), true);
      try {
        await navigator.clipboard.writeText(window.location.href);
        this.say("Link copied: it opens this grid as it is now.");
      } catch {
        this.say(
          `The browser did not allow copying; the link is the page's address: ${window.location.href}`,
        );
      }
    });
    $("download-png").addEventListener("click", () => {
      const { n, seed: gridSeed, trial } = this.settings;
      this.view.cells.toBlob((blob) =>
        download(`percolation-${n}-seed-${gridSeed}-trial-${trial}.png`, blob, "image/png"),
      );
    });
    $("speed").addEventListener("input", () => this.updateSpeed());
    $("fill-to-p").addEventListener("click", () => this.fillToP());
    this.fields.p.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        event.preventDefault();
        this.fillToP();
      }
    });
    $("fraction").addEventListener("input", (event) => {
      this.stopTask(false);
      this.paused = false;
      const k = cellsForFraction(Number(event.target.value), this.cells);
      // The slider shows the order's cells alone: cells opened by hand are closed, and kept
      // for Undo (the grid as it was before the slider first moved).
      const { grid } = this;
      const prefix = grid.prefixLength();
      const byHand = grid.handOpenings?.() ?? Array.from(grid.openings().subarray(prefix));
      if (byHand.length > 0 && !this.beforeSlider) {
        const next = grid.orderOpened?.() ?? grid.nextPosition();
        this.beforeSlider = { k: prefix, cells: byHand, next };
      }
      grid.showPrefix(k);
      if (this.beforeSlider) {
        const dropped = this.beforeSlider.cells.length;
        this.say(
          `The slider shows the first cells of the trial's order alone: it closed the ${count(dropped, "cell")} opened by hand.`,
          true,
        );
      } else {
        this.say("");
      }
      this.changed(true);
    });
    $("undo-slider").addEventListener("click", () => {
      const saved = this.beforeSlider;
      if (!saved) {
        return;
      }
      this.stopTask(false);
      this.grid.restore(saved.k, saved.cells, saved.next);
      this.say(`Undone: the ${count(saved.cells.length, "cell")} opened by hand are open again.`);
      this.changed(true);
    });
    $("colour-clusters").addEventListener("change", (event) => {
      $("legend").classList.toggle("clusters", event.target.checked);
      this.changed(true);
    });
    $("projector").addEventListener("change", (event) => {
      document.body.classList.toggle("projector", event.target.checked);
      placeLog(event.target.checked);
      this.input.fit();
      this.changed(true);
    });
    $("draw").addEventListener("change", (event) => {
      this.view.canvas.classList.toggle("drawing", event.target.checked);
    });
  }

  cellState(row, col) {
    if (!this.grid.pictureReady()) {
      return 0;
    }
    return this.grid.cellState(row, col);
  }

  openCells(cells) {
    let any = false;
    for (const { row, col } of cells) {
      any = this.grid.open(row, col) || any;
    }
    if (any) {
      this.say("");
      this.input.opened();
      this.changed(true);
    }
  }

  fillToP() {
    const reading = fraction(this.fields.p.value, "p");
    if (!showReading(this.fields.p, reading)) {
      return;
    }
    this.stopTask(false);
    this.paused = false;
    const target = cellsForFraction(reading.value, this.cells);
    const open = this.grid.openSites();
    if (target <= open) {
      this.say(
        `${count(open, "cell")} open already, at least p = ${reading.value} of the grid: Fill to p only opens cells (the Fraction open slider also closes them).`,
      );
      return;
    }
    this.say("");
    this.task = { kind: "fill-to", target };
    this.showTask();
    this.changed(true);
  }

  updateSpeed() {
    const rate = cellsPerSecond(Number($("speed").value));
    const text = `${grouped(rate)} ${rate === 1 ? "cell" : "cells"} per second`;
    $("speed-value").textContent = text;
    $("speed").setAttribute("aria-valuetext", text);
  }

  startFill() {
    if (this.grid.openSites() === this.cells) {
      this.say("Every cell is open already: Reset or a lower Fraction open closes some.");
      return;
    }
    if (this.grid.pictureReady() && this.grid.percolates()) {
      // A late click meant as Pause lands here too: it must not start a fill past percolation.
      this.say(
        "The grid percolates already: Step, Fill to p or the Fraction open slider open more cells.",
      );
      return;
    }
    this.say("");
    this.task = { kind: "fill" };
    this.owed = 1; // the first cell at once, the rest at the chosen speed
    this.lastFrame = null;
    this.showTask();
    this.changed(true);
  }

  // Ends the running fill; `paused` says it was stopped before it was done.
  stopTask(paused) {
    if (!this.task) {
      return;
    }
    this.paused = paused && this.task.kind === "fill";
    this.task = null;
    this.showTask();
    this.figures.statusDue();
    this.changed(true);
  }

  showTask() {
    const fill = $("random-fill");
    const running = this.task?.kind === "fill";
    fill.textContent = running ? "Pause" : this.paused ? "Resume" : "Random fill";
    fill.setAttribute("aria-pressed", running ? "true" : "false");
    $("stop").disabled = this.task?.kind !== "fill-to";
  }

  // A notice; with `undo`, the slider's Undo beside it. Any other notice ends what Undo keeps.
  say(text, undo = false) {
    $("notice").textContent = text;
    $("undo-slider").hidden = !undo;
    if (!undo) {
      this.beforeSlider = null;
    }
  }

  // Asks for one frame; any number of changes before it are drawn together.
  changed(picture = false) {
    this.pictureDirty ||= picture;
    if (!this.frameRequested) {
      this.frameRequested = true;
      requestAnimationFrame((time) => this.frame(time));
    }
  }

  frame(time) {
    this.frameRequested = false;
    if (this.settle()) {
      return; // building is this frame's work; the drawing waits for the next
    }
    if (this.drawOnly) {
      // The first drawing of a new grid, alone, so that the next frames know what it costs.
      this.drawOnly = false;
      const drawing = performance.now();
      this.render(time, false);
      this.renderMs = performance.now() - drawing;
      this.changed();
      return;
    }
    const start = performance.now();
    const workMs = Math.max(MIN_WORK_MS, FRAME_MS - this.renderMs - this.figures.slowMsDue(time));
    const deadline = start + workMs;
    const { grid, task } = this;
    if (task?.kind === "fill") {
      if (this.lastFrame !== null) {
        // At most a tenth of a second's worth, so a page left in the background does not
        // come back to a burst.
        this.owed +=
          (cellsPerSecond(Number($("speed").value)) * Math.min(time - this.lastFrame, 100)) / 1000;
      }
      this.lastFrame = time;
      const wanted = Math.floor(this.owed);
      if (wanted > 0) {
        const done = grid.advance(wanted, this.cells, workMs, true);
        // What the time did not allow is dropped: the fill runs as fast as frames allow.
        this.owed = done < wanted ? 0 : this.owed - done;
        this.pictureDirty ||= done > 0;
        if (grid.pictureReady() && (grid.percolates() || grid.openSites() === this.cells)) {
          this.task = null;
          this.paused = false;
          this.showTask();
        }
      }
    } else if (task?.kind === "fill-to") {
      grid.advance(task.target, task.target, workMs, false);
      this.pictureDirty = true;
      if (grid.openSites() >= task.target || grid.openSites() === this.cells) {
        this.task = null;
        this.showTask();
      }
    }
    const caughtUp = grid.work(Math.max(0, deadline - performance.now()));
    // The last passes over every element wait for a frame of their own.
    const settled = caughtUp && this.caughtUp;
    this.caughtUp = caughtUp;
    const drawing = performance.now();
    const slowMs = this.render(time, settled);
    // The address is brought up to date once the page is still, and at intervals before.
    const taught = this.teaching?.update() ?? true;
    this.updateAddress(time, !this.task && settled && taught);
    this.renderMs = performance.now() - drawing - slowMs;
    if (this.task || !settled || !taught) {
      this.changed();
    }
  }

  render(time, settled) {
    const { grid, view } = this;
    const cells = this.cells;
    const ready = grid.pictureReady();
    const open = grid.openSites();
    $("open-sites").textContent = grouped(open);
    $("fraction-open").textContent = (open / cells).toFixed(6);
    const slider = $("fraction");
    if (document.activeElement !== slider) {
      slider.value = String(open / cells);
    }
    slider.setAttribute(
      "aria-valuetext",
      `${(open / cells).toFixed(3)}: ${count(open, "cell")} of ${grouped(cells)} open`,
    );
    const slowMs = this.figures.render(this, time, settled, ready);
    if (ready && this.pictureDirty) {
      this.pictureDirty = false;
      const clusters = $("colour-clusters").checked;
      // The clusters' colours take a few frames' slices on a large grid: the last picture made
      // stands until the next is, but a stale one is not shown when the switch has just turned.
      const current = !clusters || grid.clusterWork(CLUSTER_MS);
      if (!current) {
        this.pictureDirty = true;
        this.changed();
      }
      if (current || this.drawnClusters === clusters) {
        // Read last and used at once: a view into the module's memory lasts only until the
        // module allocates.
        const states = clusters ? grid.clusterStates() : grid.states(false);
        view.fitToDisplay();
        view.draw(states, clusters, this.input.shownFocus());
        this.drawnClusters = clusters;
      }
    }
    return slowMs;
  }

  // The panel for the console's square sites, or for the sweep of another lattice or model.
  showLattice(console) {
    describeLattice(this.settings, console);
    const layers = this.built.layers?.() ?? 1;
    $("layer-field").hidden = layers === 1;
    const layer = $("layer");
    layer.max = String(layers - 1);
    layer.value = String(Math.min(Math.max(0, this.savedLayer || 0), layers - 1));
    this.savedLayer = 0;
    this.showLayer();
  }

  showLayer() {
    const layer = $("layer");
    const text = `layer ${Number(layer.value) + 1} of ${Number(layer.max) + 1}`;
    $("layer-value").textContent = text;
    layer.setAttribute("aria-valuetext", text);
    this.built.setLayer?.(Number(layer.value));
  }

  // A lesson step's grid: side n with exactly these cells open, in this order (and Compression
  // as the step sets it, if it does).
  showOpenings(n, cells, compression) {
    this.fields.size.value = String(n);
    if (typeof compression === "boolean") {
      $("compression").checked = compression;
    }
    const settings = this.readSettings();
    if (!settings) {
      return;
    }
    this.rebuild(settings);
    this.grid.restore(0, cells, 0);
    this.changed(true);
  }

  // Highlights the node of a cell and its path to the root (null: none).
  hoverCell(cell) {
    this.hovered = cell;
    if (this.settings.n <= MAX_FOREST) {
      const element = cell
        ? (this.view.siteAt?.(cell) ?? cell.row * this.settings.n + cell.col)
        : null;
      this.forest.highlight(element);
    }
  }

  // From the forest: a node was hovered or focused; its cell is outlined on the grid.
  highlightCell(element) {
    const n = this.settings.n;
    this.view.setMarked(element !== null && element < n * n ? element : null);
    this.changed(true);
  }
}

async function start() {
  const status = $("status");
  try {
    const module = await createPercolationModule();
    const page = new Page(module);
    const explorer = new ExplorerPanel(
      {
        form: $("explorer-controls"),
        size: $("explorer-size"),
        pField: $("explorer-p"),
        trials: $("trials"),
        seedField: $("explorer-seed"),
        boundary: $("explorer-boundary"),
        observables: $("explorer-observables"),
        fitCorrection: $("explorer-fit-correction"),
        lattice: $("explorer-lattice"),
        model: $("explorer-model"),
        observablesValues: $("observables-values"),
        observablesRows: $("observables-table").tBodies[0],
        meanLabel: $("mean-threshold-label"),
        run: $("run"),
        cancel: $("cancel"),
        progress: $("explorer-progress"),
        status: $("explorer-status"),
        mean: $("mean-threshold"),
        stddev: $("standard-deviation"),
        ci95: $("confidence"),
        rate: $("trials-per-second"),
        exactMean: $("exact-mean"),
        exactDifference: $("exact-difference"),
        exactNote: $("exact-note"),
        curve: $("curve"),
        curveRows: $("curve-table").tBodies[0],
        downloadJson: $("download-json"),
        downloadCsv: $("download-csv"),
        downloadSvg: $("download-svg"),
        sizesTable: $("sizes-table"),
        summaryCaption: $("summary-caption"),
        estimate: $("estimate"),
        estimateHeading: $("estimate-heading"),
        estimateCrossings: $("estimate-crossings"),
        estimateLines: $("estimate-lines"),
      },
      {
        // The study's own check of the settings, as the worker will make it (nothing is run).
        checkP: (text) => module.checkPValues(text),
        checkSeed: (text, name) => module.checkSeed(text, name),
        fitCorrectionProblem: (lattice) => module.fitCorrectionProblem(lattice),
        studyProblem: ({ sizes, boundary, observables, lattice, model, ps }) => {
          const periodic = boundary === "periodic";
          const args = [sizes, "0", periodic, observables, CURVE_POINTS, lattice, model, ps ?? []];
          const study = new module.StudyRun(...args);
          try {
            return study.error();
          } finally {
            study.delete();
          }
        },
      },
    );
    if (page.explorerSettings) {
      explorer.setSettings(page.explorerSettings);
    }
    page.explorer = explorer;
    explorer.onFinish = () => page.changed();
    if (new URLSearchParams(window.location.hash.slice(1)).get("run") === "1") {
      $("explorer-controls").requestSubmit();
    }
    page.teaching = new TeachingPanel($("teaching"), {
      module,
      grid: () => page.grid,
      settings: () => page.settings,
      showOpenings: (n, cells, compression) => page.showOpenings(n, cells, compression),
      restore: (k, cells, next) => {
        page.stopTask(true);
        page.grid.restore(k, cells, next);
        page.changed(true);
      },
      markCells: (cells) => {
        page.view.setMarked(cells);
        page.changed(true);
      },
      changed: () => page.changed(),
    });
    page.teaching.fromAddress(new URLSearchParams(window.location.hash.slice(1)));
    placeLog($("projector").checked);
    $("explorer-controls").addEventListener("input", () => page.changed());
  } catch (error) {
    status.textContent = `The page could not start its WebAssembly module: ${error.message ?? error}`;
  }
}

start();
