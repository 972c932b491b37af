// The page: one grid of the library, opened by hand or in the explorer's random order. All work
// in the module runs in slices of each animation frame bounded by time, so no frame is long
// and every control answers at once.
import createPercolationModule from "./percolation.mjs";
import { ExplorerPanel, LATTICES } from "./explorer-panel.js";
import { count, fraction, grouped, showReading, wholeNumber } from "./fields.js";
import { ForestView } from "./forest-view.js";
import { GridView, cellsBetween } from "./grid-view.js";
import { GRID_LATTICES, LatticeGrid, LatticeView, isConsoleGrid } from "./lattice-grid.js";
import { placeLog } from "./projector.js";
import { CURVE_POINTS, download } from "./results.js";
import { TeachingPanel } from "./teaching.js";

const MAX_GRID = 1024;
const MAX_TRIAL = 99999999; // the highest trial index of the largest percolation-stats run
const MAX_FOREST = 8;
// Time per frame for the module's work and the drawing together: what the drawing took last
// time is left for it, the rest goes to the work, so a frame stays well under 50 ms.
const FRAME_MS = 20;
const MIN_WORK_MS = 2;
// The figures that take a pass over every element are read this often while work goes on.
const SLOW_FIGURES_MS = 400;
// Where cells are opened by a finger, none is smaller than this (CSS px).
const FINGER_SIZED = "(max-width: 40rem), (pointer: coarse)";
const MIN_TOUCH_CELL = 24;
// Time a frame gives the clusters' colours.
const CLUSTER_MS = 8;
// The status region is read out by screen readers: while a fill runs it changes this often.
const STATUS_MS = 1000;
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
    this.built = null; // read through `grid`, which builds a grid still waiting for its frame
    this.beforeSlider = null; // the cells opened by hand that the slider closed, for Undo
    this.countingSince = null; // { time, counted } as the figures' counting began
    this.settings = null;
    this.focus = { row: 0, col: 0 };
    this.showFocus = false; // after a key, not after a click or a tap
    this.task = null; // { kind: "fill" } or { kind: "fill-to", target }
    this.paused = false;
    this.owed = 0; // cells the random fill is behind on
    this.lastFrame = null;
    this.frameRequested = false;
    this.dragFrom = null;
    this.pictureDirty = true;
    this.slowFiguresAt = -Infinity;
    this.renderMs = 10; // what drawing a frame took last time
    this.slowFiguresMs = 0; // what the passes over every element took last time
    this.slowFiguresSpent = 0; // and in this frame
    this.statusAt = -Infinity;
    this.statusState = "";
    this.lastParents = null;

    this.fields = {
      size: $("grid-size"),
      seed: $("seed"),
      trial: $("trial"),
      p: $("fill-p"),
    };
    this.addressAt = -Infinity;
    this.address = "";
    this.bindControls();
    this.bindGrid();
    this.updateSpeed();
    const saved = new URLSearchParams(window.location.hash.slice(1));
    this.fromAddress(saved);
    this.build(this.readSettings() ?? this.defaults);
    this.restoreOpenings(saved);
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

  // The fields an address sets; what it lacks keeps the page's defaults. A bad value shows its
  // line beside its field, as if typed, and the defaults stand in for it.
  fromAddress(saved) {
    this.defaults = { n: 8, seed: "592746", trial: "0", compression: false };
    this.defaults = { ...this.defaults, lattice: "square", model: "site", boundary: "open" };
    if (GRID_LATTICES.includes(saved.get("grid-lattice"))) {
      $("grid-lattice").value = saved.get("grid-lattice");
    }
    $("grid-model").value = saved.get("grid-model") === "bond" ? "bond" : "site";
    $("grid-boundary").value = saved.get("grid-boundary") === "periodic" ? "periodic" : "open";
    this.savedLayer = Number(saved.get("layer") ?? 0);
    for (const [key, id] of [
      ["n", "grid-size"],
      ["seed", "seed"],
      ["trial", "trial"],
      ["speed", "speed"],
      ["fill-p", "fill-p"],
    ]) {
      if (saved.has(key)) {
        $(id).value = saved.get(key);
      }
    }
    if (saved.has("speed")) {
      this.updateSpeed();
    }
    $("draw").checked = saved.get("draw") === "1";
    $("grid").classList.toggle("drawing", $("draw").checked);
    $("compression").checked = saved.get("compression") === "1";
    $("projector").checked = saved.get("projector") === "1";
    document.body.classList.toggle("projector", $("projector").checked);
    $("colour-clusters").checked = saved.get("clusters") === "1";
    $("legend").classList.toggle("clusters", $("colour-clusters").checked);
    const explorerKeys = ["sizes", "p", "trials", "explorer-seed", "boundary", "observables"];
    explorerKeys.push("fit-correction");
    if ([...explorerKeys, "lattice", "model"].some((k) => saved.has(k))) {
      this.explorerSettings = {
        size: saved.get("sizes") ?? undefined,
        p: saved.get("p") ?? undefined,
        fitCorrection: saved.get("fit-correction") === "1",
        trials: saved.get("trials") ?? undefined,
        seed: saved.get("explorer-seed") ?? undefined,
        boundary: saved.get("boundary") === "periodic" ? "periodic" : "open",
        observables: saved.get("observables") === "1",
        lattice: LATTICES.includes(saved.get("lattice")) ? saved.get("lattice") : "square",
        model: saved.get("model") === "bond" ? "bond" : "site",
      };
    }
  }

  restoreOpenings(saved) {
    if (!saved.has("k")) {
      return;
    }
    const k = Number(saved.get("k"));
    const cells = (saved.get("open") ?? "")
      .split(".")
      .filter((text) => text !== "")
      .map((text) => parseInt(text, 36));
    const next = saved.has("next") ? Number(saved.get("next")) : k;
    if (
      !this.grid.restore(Number.isInteger(k) ? k : -1, cells, Number.isInteger(next) ? next : -1)
    ) {
      this.say("The address's openings do not all fit this grid: only those that do are shown.");
    }
  }

  // What is on screen, as the address's fragment.
  addressText() {
    const { grid, settings } = this;
    const values = new URLSearchParams({
      n: String(settings.n),
      seed: settings.seed,
      trial: settings.trial,
    });
    if (settings.compression) values.set("compression", "1");
    if ($("colour-clusters").checked) values.set("clusters", "1");
    if (!isConsoleGrid(settings)) {
      values.set("grid-lattice", settings.lattice);
      values.set("grid-model", settings.model);
      values.set("grid-boundary", settings.boundary);
      if (grid.layers() > 1) values.set("layer", $("layer").value);
      const byHand = grid.handOpenings();
      if (grid.openSites() > 0) values.set("k", String(grid.prefixLength()));
      if (byHand.length > 0) {
        values.set("open", byHand.map((element) => element.toString(36)).join("."));
        if (grid.orderOpened() !== grid.prefixLength()) {
          values.set("next", String(grid.orderOpened()));
        }
      }
    }
    // The other controls only when not as the page opens, so that older addresses read the same.
    const speed = $("speed");
    if (speed.value !== speed.defaultValue) values.set("speed", speed.value);
    const fillP = $("fill-p");
    if (fillP.value !== fillP.defaultValue) values.set("fill-p", fillP.value);
    if ($("draw").checked) values.set("draw", "1");
    // A running fill is kept as paused where it is: the copy reads Resume.
    if (this.paused || this.task?.kind === "fill") values.set("paused", "1");
    const k = grid.prefixLength();
    const openings = grid.openings();
    if (openings.length > 0) {
      values.set("k", String(k));
      const extra = Array.from(openings.subarray(k), (cell) => cell.toString(36));
      if (extra.length > 0) {
        values.set("open", extra.join("."));
      }
      if (grid.nextPosition() !== k) {
        values.set("next", String(grid.nextPosition()));
      }
    }
    this.teaching?.addToAddress(values);
    if (this.explorer) {
      const { size, trials, seed: seedText } = this.explorer.settings();
      values.set("sizes", size);
      values.set("trials", trials);
      values.set("explorer-seed", seedText);
      // Only when not the defaults, so that older addresses read the same.
      const { boundary, observables, lattice, model, p } = this.explorer.settings();
      if (p.trim() !== "") values.set("p", p);
      if (this.explorer.settings().fitCorrection) values.set("fit-correction", "1");
      if (boundary === "periodic") values.set("boundary", boundary);
      if (observables) values.set("observables", "1");
      if (lattice !== "square") values.set("lattice", lattice);
      if (model !== "site") values.set("model", model);
      // The explorer's results as a run of these fields, which the address runs again.
      if (this.explorer.shownRunIsWhole()) values.set("run", "1");
    }
    if ($("projector").checked) values.set("projector", "1");
    return values.toString();
  }

  updateAddress(time, now = false) {
    if (!now && time - this.addressAt < ADDRESS_MS) {
      return false;
    }
    const text = this.addressText();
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
    this.fitGrid();
    this.drawnClusters = null; // no clusters' picture of this grid is made yet
    // One cell a step where that is not too fine for the keys, else a ten-thousandth.
    $("fraction").step = String(Math.max(1 / this.cells, 0.0001));
    this.focus = {
      row: Math.min(this.focus.row, settings.n - 1),
      col: Math.min(this.focus.col, settings.n - 1),
    };
    this.lastParents = null;
    this.forest.clear(); // drawn again once the new grid's figures are counted
    // The old grid's figures are not this one's: "…" until they are counted.
    for (const id of ["groups", "largest-group", "longest-path", "compare-count", "access-count"]) {
      $(id).textContent = "…";
    }
    this.slowFiguresMs = 0; // the old grid's passes over its elements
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
      this.lastParents = null;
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
      this.fitGrid();
      this.changed(true);
    });
    $("draw").addEventListener("change", (event) => {
      this.view.canvas.classList.toggle("drawing", event.target.checked);
    });
  }

  bindGrid() {
    const canvas = this.view.canvas;
    canvas.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) {
        return;
      }
      this.showFocus = false;
      const cell = this.view.cellAt(event);
      if (!cell) {
        return;
      }
      if (event.shiftKey) {
        this.teaching?.selectCell(cell); // its log entries, not an opening
        return;
      }
      // A finger scrolls the page unless Draw is on; it opens one cell when it lifts in place.
      if (event.pointerType === "touch" && !$("draw").checked) {
        this.tapFrom = { cell, x: event.clientX, y: event.clientY };
        return;
      }
      canvas.setPointerCapture(event.pointerId);
      this.dragFrom = cell;
      this.openCells([cell]);
    });
    canvas.addEventListener("pointermove", (event) => {
      const cell = this.view.cellAt(event);
      if (event.pointerType === "mouse") {
        this.hoverCell(cell);
      }
      if (!this.dragFrom) {
        return;
      }
      if (cell && (cell.row !== this.dragFrom.row || cell.col !== this.dragFrom.col)) {
        this.openCells(cellsBetween(this.dragFrom, cell));
        this.dragFrom = cell;
      }
    });
    canvas.addEventListener("pointerup", (event) => {
      if (
        this.tapFrom &&
        Math.hypot(event.clientX - this.tapFrom.x, event.clientY - this.tapFrom.y) < 10
      ) {
        this.openCells([this.tapFrom.cell]);
      }
      this.tapFrom = null;
      this.dragFrom = null;
    });
    canvas.addEventListener("pointercancel", () => {
      this.tapFrom = null;
      this.dragFrom = null;
    });
    canvas.addEventListener("pointerleave", () => this.hoverCell(null));
    canvas.addEventListener("keydown", (event) => this.key(event));
    canvas.addEventListener("focus", () => {
      this.announceFocus();
      this.changed(true);
    });
    canvas.addEventListener("blur", () => this.changed(true));
    new ResizeObserver(() => this.changed(true)).observe(canvas);
    window.addEventListener("resize", () => this.fitGrid());
    // What stands above the grid grows as the page fills in its text (the status, a notice, a
    // wrapped row of controls): the grid is fitted again, or its bottom would be cut off.
    const container = canvas.parentElement.parentElement;
    const above = new ResizeObserver(() => this.fitGrid());
    for (const sibling of container.parentElement.children) {
      if (sibling === container) {
        break;
      }
      above.observe(sibling);
    }
    this.fitGrid();
  }

  // The grid as large as the window allows below its top and beside nothing narrower than
  // itself: at 1280 x 800 the whole grid and the status above it are on screen. On a phone (or
  // any touch screen) a cell is never under 24 px, for a finger: the grid then scrolls in its
  // own box rather than shrink.
  fitGrid() {
    const canvas = this.view.canvas;
    const top = canvas.getBoundingClientRect().top + window.scrollY;
    // The nearest box around the grid's own scrolling box (on a phone it lays out as its
    // parent's).
    let box = canvas.parentElement.parentElement;
    while (box.parentElement && box.clientWidth === 0) {
      box = box.parentElement;
    }
    const width = box.clientWidth;
    let side = Math.max(200, Math.min(width, window.innerHeight - top - 16, 1100));
    if (window.matchMedia(FINGER_SIZED).matches && this.settings) {
      side = Math.max(side, MIN_TOUCH_CELL * this.settings.n);
    }
    canvas.style.setProperty("--side", `${Math.floor(side)}px`);
  }

  key(event) {
    const n = this.settings.n;
    const page = Math.max(1, Math.round(n / 10));
    const moves = {
      ArrowUp: [-1, 0],
      ArrowDown: [1, 0],
      ArrowLeft: [0, -1],
      ArrowRight: [0, 1],
      PageUp: [-page, 0],
      PageDown: [page, 0],
      Home: [0, -n],
      End: [0, n],
    };
    if (event.key in moves) {
      const [dr, dc] = moves[event.key];
      this.focus = {
        row: Math.min(n - 1, Math.max(0, this.focus.row + dr)),
        col: Math.min(n - 1, Math.max(0, this.focus.col + dc)),
      };
      this.showFocus = true;
      this.view.reveal(this.focus);
      this.announceFocus();
      this.hoverCell(this.focus);
      this.changed(true);
    } else if (event.key === "Enter" && event.shiftKey) {
      this.teaching?.selectCell(this.focus);
    } else if (event.key === " " || event.key === "Enter") {
      this.showFocus = true;
      this.openCells([this.view.focusTarget?.(this.focus) ?? this.focus]);
    } else {
      return;
    }
    event.preventDefault();
  }

  // What a screen reader says of the focus cell.
  announceFocus() {
    const { row, col } = this.focus;
    const state = ["closed", "open", "full", "full"][this.cellState(row, col)];
    $("cell-announcement").textContent = `Row ${row}, column ${col}: ${state}`;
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
      if (this.showFocus) {
        this.announceFocus();
      }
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
    this.statusAt = -Infinity;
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
    const slowDue = time - this.slowFiguresAt >= SLOW_FIGURES_MS;
    const workMs = Math.max(
      MIN_WORK_MS,
      FRAME_MS - this.renderMs - (slowDue ? this.slowFiguresMs : 0),
    );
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
    this.slowFiguresSpent = 0;
    this.render(time, settled);
    // The address is brought up to date once the page is still, and at intervals before.
    const taught = this.teaching?.update() ?? true;
    this.updateAddress(time, !this.task && settled && taught);
    this.renderMs = performance.now() - drawing - this.slowFiguresSpent;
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
    this.renderFigures(time, settled);
    this.renderStatus(time, ready);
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
        view.draw(
          states,
          clusters,
          this.showFocus && document.activeElement === view.canvas ? this.focus : null,
        );
        this.drawnClusters = clusters;
      }
    }
  }

  renderFigures(time, settled) {
    const { grid } = this;
    if (grid instanceof LatticeGrid) {
      this.renderSweepFigures(settled);
      return;
    }
    const built = grid.figuresReady() || grid.countedOpenings() > 0 || settled;
    const behind = grid.openSites() - grid.countedOpenings();
    $("figures-note").textContent =
      behind > 0
        ? `Counting: the console's grid has replayed ${grouped(grid.countedOpenings())} of ${count(grid.openSites(), "opening")}${this.timeLeft(time, grid.countedOpenings(), behind)}; the figures below are as of then.`
        : "";
    if (behind <= 0) {
      this.countingSince = null;
    }
    if (!built) {
      return;
    }
    $("groups").textContent = grouped(grid.groups());
    $("compare-count").textContent = grouped(grid.compareCount());
    $("access-count").textContent = grouped(grid.accessCount());
    // The passes over every element are read at intervals while work goes on, and once at
    // the end; the longest path, the slowest of them (tens of ms at 1024 without compression),
    // only at the end.
    if (settled || time - this.slowFiguresAt >= SLOW_FIGURES_MS) {
      const begin = performance.now();
      this.slowFiguresAt = time;
      $("largest-group").textContent = grouped(grid.largestGroup());
      $("longest-path").textContent = settled ? grouped(grid.longestPath()) : "…";
      this.slowFiguresMs = this.slowFiguresSpent = performance.now() - begin;
    }
    if (settled) {
      this.renderForest();
    }
  }

  // ", about 4 min left" from the counting's pace since it began (or since the count fell
  // back), once a second of it has gone by; "" before.
  timeLeft(time, counted, behind) {
    const since = this.countingSince;
    if (!since || counted < since.counted) {
      this.countingSince = { time, counted };
      return "";
    }
    const seconds = (time - since.time) / 1000;
    const rate = (counted - since.counted) / seconds;
    if (seconds < 1 || !(rate > 0)) {
      return "";
    }
    const left = behind / rate;
    return left < 90
      ? `, about ${Math.max(1, Math.round(left))} s left`
      : `, about ${Math.round(left / 60)} min left`;
  }

  renderStatus(time, ready) {
    const { grid } = this;
    const cells = this.cells;
    const open = grid.openSites();
    let text;
    let state;
    if (!ready) {
      text = `Rebuilding the picture for ${count(open, "open cell")}…`;
      state = "rebuilding";
    } else if (grid instanceof LatticeGrid) {
      ({ text, state } = grid.statusText());
    } else if (grid.percolates()) {
      const at = grid.percolatedAt();
      text = `Percolates! It first did with ${grouped(at)} of ${count(cells, "cell")} open (fraction ${(at / cells).toFixed(6)}).`;
      state = `percolates ${at}`;
    } else {
      text = `Does not percolate yet: ${grouped(open)} of ${count(cells, "cell")} open.`;
      state = "not yet";
    }
    if (this.task?.kind === "fill-to") {
      text += ` Filling to ${grouped(this.task.target)} open…`;
      state += " filling";
    } else if (this.task?.kind === "fill") {
      state += " random fill";
    }
    // Read out at each change of state, and at most once a second in between.
    const status = $("status");
    if (state !== this.statusState || !this.task || time - this.statusAt >= STATUS_MS) {
      if (status.textContent !== text) {
        status.textContent = text;
      }
      this.statusState = state;
      this.statusAt = time;
    }
  }

  // The sweep's own figures, as of its last picture: the console's counters are the square
  // sites' union-find's, which this grid has not.
  renderSweepFigures(settled) {
    const { grid } = this;
    if (!grid.pictureReady()) {
      return;
    }
    $("groups").textContent = grouped(grid.groups());
    $("largest-group").textContent = grouped(grid.largestGroup());
    for (const id of ["longest-path", "compare-count", "access-count"]) {
      $(id).textContent = "—";
    }
    $("figures-note").textContent = "";
    if (settled) {
      this.renderForest();
    }
  }

  // The panel for the console's square sites, or for the sweep of another lattice or model.
  showLattice(console) {
    const note = $("lattice-note");
    note.hidden = console;
    $("compression").disabled = !console;
    const help = $("grid-help");
    help.dataset.console ??= help.textContent.trim();
    help.textContent = console
      ? help.dataset.console
      : this.settings.model === "bond"
        ? `Click or drag to open the bonds under the pointer: each site's block has its bond right and its bond down${["triangular", "cubic"].includes(this.settings.lattice) ? ", and a third at its corner" : ""}.`
        : "Click or drag to open sites. Arrow keys move the focus site; Space or Enter opens it.";
    const layers = this.built.layers?.() ?? 1;
    $("layer-field").hidden = layers === 1;
    const layer = $("layer");
    layer.max = String(layers - 1);
    layer.value = String(Math.min(Math.max(0, this.savedLayer || 0), layers - 1));
    this.savedLayer = 0;
    this.showLayer();
    const { lattice, model, boundary } = this.settings;
    $("legend-spanning").textContent = console
      ? "full and reaching the bottom"
      : `a cluster that ${boundary === "periodic" ? "wraps" : "spans"}`;
    $("legend-others").textContent = console
      ? "other clusters, no two neighbours alike"
      : "other clusters, each by its root (neighbours may share)";
    if (console) {
      return;
    }
    const what = model === "bond" ? "bonds" : "sites";
    note.textContent = `The ${lattice} lattice's ${what}, ${boundary === "periodic" ? "on the torus" : "open boundaries"}, opened by the explorer's sweep in the order of percolation-stats --lattice ${lattice} --model ${model}${boundary === "periodic" ? " --boundary periodic" : ""} for this seed and trial. Each site is drawn with its bond to the right, its bond down${lattice === "triangular" ? " and its diagonal to the next row's next column" : ""}${lattice === "cubic" ? " and, at the corner, its bond to the next layer" : ""}; ${model === "bond" ? "a closed bond is dark, pale grey a bond the lattice lacks, mid grey a site no open bond reaches" : "a link between two open sites is in their cluster's colour, and pale grey where the sites are not both open or the lattice lacks the bond"}. The figures are the sweep's clusters: groups (open clusters) and the largest (its sites); the status says when one first ${boundary === "periodic" ? "wraps, and in which direction" : "spans"}; the longest path, compareCount and accessCount are the console grid's, of square sites.`;
  }

  // For small 2-D lattices, each site pointing at its cluster's root as the sweep finds it.
  renderSweepForest() {
    const { grid, settings } = this;
    const drawn = settings.lattice !== "cubic" && settings.n <= MAX_FOREST;
    $("forest-section").classList.toggle("empty", !drawn);
    const clusters = `This sweep has ${grouped(grid.groups())} open clusters, ${grouped(grid.spanning())} of them ${settings.boundary === "periodic" ? "wrapping" : "spanning"}, the largest of ${grouped(grid.largestGroup())} sites.`;
    if (!drawn) {
      $("forest-note").textContent =
        `The forest is drawn for the square, triangular and honeycomb lattices up to ${MAX_FOREST} × ${MAX_FOREST}. ${clusters}`;
      this.forest.clear();
      return;
    }
    $("forest-note").textContent =
      `The sweep's forest: each open site points at its cluster's root (the sweep's finds halve the paths, so its own parent may be any site on the way; a root holds its cluster's size), a closed site is its own. There are no virtual top and bottom elements: ${settings.boundary === "periodic" ? "each site keeps its offset from its parent, and a loop whose offsets do not add up wraps" : "a root's word also says whether its cluster touches the first and the last row"}. ${clusters}`;
    const roots = grid.roots();
    const states = Array.from(grid.states(false));
    const n = settings.n;
    const isOpen = (i) => states[4 * n * Math.floor(i / n) + 2 * (i % n)] !== 0;
    const changed = this.lastParents
      ? roots.flatMap((p, i) => (this.lastParents[i] !== p ? [i] : []))
      : [];
    this.lastParents = roots;
    this.forest.draw(roots, n, isOpen, changed);
  }

  showLayer() {
    const layer = $("layer");
    const text = `layer ${Number(layer.value) + 1} of ${Number(layer.max) + 1}`;
    $("layer-value").textContent = text;
    layer.setAttribute("aria-valuetext", text);
    this.built.setLayer?.(Number(layer.value));
  }

  renderForest() {
    const { grid, settings } = this;
    if (grid instanceof LatticeGrid) {
      this.renderSweepForest();
      return;
    }
    $("forest-section").classList.toggle("empty", settings.n > MAX_FOREST);
    if (settings.n > MAX_FOREST) {
      $("forest-note").textContent =
        `The forest is drawn for grids up to ${MAX_FOREST} × ${MAX_FOREST}; this one has ${grouped(this.cells + 2)} elements.`;
      this.forest.clear();
      return;
    }
    const notes = [
      "Each element points at its parent; roots are ringed. T and B are the virtual top and bottom elements: every top-row cell starts joined to T and every bottom-row cell to B, so that one question, whether T and B are joined, says whether the grid percolates.",
    ];
    if (settings.n === 1) {
      notes.push(
        "On a 1 × 1 grid the one cell is in the top row and in the bottom row, so T and B are joined before it opens: there the grid percolates once that cell is open.",
      );
    } else if (grid.pictureReady() && grid.percolates()) {
      notes.push(
        "Now that T and B are joined, every bottom-row cell is in T's tree, open or closed, even one no open path reaches: it is drawn open, not full, since full means joined to the top by open cells. This is backwash, the price of the one virtual bottom.",
      );
    }
    $("forest-note").textContent = notes.join(" ");
    // Copied at once: a view into the module's memory lasts only until the module allocates.
    const parents = Array.from(grid.parents());
    const states = Array.from(grid.states(false));
    const changed = this.lastParents
      ? parents.flatMap((p, i) => (this.lastParents[i] !== p ? [i] : []))
      : [];
    this.lastParents = parents;
    this.forest.draw(parents, settings.n, (i) => states[i] !== 0, changed);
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
