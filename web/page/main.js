// The page: one grid of the library's own Percolation, opened by hand or in the explorer's
// random order, redrawn at most once per animation frame.
import createPercolationModule from "./percolation.mjs";
import { ExplorerPanel } from "./explorer-panel.js";
import { fraction, seed, showReading, wholeNumber } from "./fields.js";
import { drawForest, drawParents } from "./forest-view.js";
import { GridView, cellsBetween } from "./grid-view.js";

const MAX_GRID = 1024;
const MAX_TRIAL = 99999999; // the highest trial index of the largest percolation-stats run
const MAX_FOREST = 8;

const $ = (id) => document.getElementById(id);

// Speed slider position 0..60 to cells per second, 1 to a million, evenly on a log scale.
export const cellsPerSecond = (position) => Math.round(10 ** (position / 10));

class Page {
  constructor(module) {
    this.module = module;
    this.view = new GridView($("grid"));
    this.grid = null;
    this.settings = null;
    this.focus = { row: 0, col: 0 };
    this.filling = false;
    this.owed = 0; // cells the random fill is behind on
    this.lastFrame = null;
    this.frameRequested = false;
    this.dragFrom = null;

    this.fields = {
      size: $("grid-size"),
      seed: $("seed"),
      trial: $("trial"),
      p: $("fill-p"),
    };
    this.bindControls();
    this.bindGrid();
    this.updateSpeed();
    this.rebuild(this.readSettings());
  }

  // The grid's settings from the fields, each bad field explained beside it; null if any is bad.
  readSettings() {
    const readings = {
      size: wholeNumber(this.fields.size.value, 1, MAX_GRID, "Grid size"),
      seed: seed(this.fields.seed.value, "Seed"),
      trial: wholeNumber(this.fields.trial.value, 0, MAX_TRIAL, "Trial"),
    };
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
    };
  }

  rebuild(settings) {
    if (!settings) {
      return;
    }
    this.stopFill();
    this.grid?.delete();
    this.settings = settings;
    this.grid = new this.module.PageGrid(
      settings.n,
      settings.compression,
      settings.seed,
      settings.trial,
    );
    this.view.setSize(settings.n);
    this.focus = {
      row: Math.min(this.focus.row, settings.n - 1),
      col: Math.min(this.focus.col, settings.n - 1),
    };
    this.changed();
  }

  bindControls() {
    for (const key of ["size", "seed", "trial"]) {
      this.fields[key].addEventListener("change", () => this.rebuild(this.readSettings()));
    }
    $("grid-controls").addEventListener("submit", (event) => {
      event.preventDefault();
      this.rebuild(this.readSettings());
    });
    $("compression").addEventListener("change", (event) => {
      // The openings so far are replayed with the new setting.
      this.grid.setCompression(event.target.checked);
      this.settings.compression = event.target.checked;
      this.changed();
    });
    $("reset").addEventListener("click", () => this.rebuild(this.readSettings()));
    $("step").addEventListener("click", () => {
      this.stopFill();
      if (this.grid.step() >= 0) {
        this.changed();
      }
    });
    $("random-fill").addEventListener("click", () => {
      if (this.filling) {
        this.stopFill();
      } else {
        this.startFill();
      }
    });
    $("speed").addEventListener("input", () => this.updateSpeed());
    $("fill-to-p").addEventListener("click", () => this.fillToP());
    this.fields.p.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        event.preventDefault();
        this.fillToP();
      }
    });
  }

  bindGrid() {
    const canvas = this.view.canvas;
    canvas.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) {
        return;
      }
      const cell = this.view.cellAt(event);
      if (!cell) {
        return;
      }
      canvas.setPointerCapture(event.pointerId);
      this.dragFrom = cell;
      this.openCells([cell]);
    });
    canvas.addEventListener("pointermove", (event) => {
      if (!this.dragFrom) {
        return;
      }
      const cell = this.view.cellAt(event);
      if (cell && (cell.row !== this.dragFrom.row || cell.col !== this.dragFrom.col)) {
        this.openCells(cellsBetween(this.dragFrom, cell));
        this.dragFrom = cell;
      }
    });
    const endDrag = () => {
      this.dragFrom = null;
    };
    canvas.addEventListener("pointerup", endDrag);
    canvas.addEventListener("pointercancel", endDrag);
    canvas.addEventListener("keydown", (event) => this.key(event));
    canvas.addEventListener("focus", () => this.changed());
    canvas.addEventListener("blur", () => this.changed());
    new ResizeObserver(() => this.changed()).observe(canvas);
  }

  key(event) {
    const n = this.settings.n;
    const moves = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
    if (event.key in moves) {
      const [dr, dc] = moves[event.key];
      this.focus = {
        row: Math.min(n - 1, Math.max(0, this.focus.row + dr)),
        col: Math.min(n - 1, Math.max(0, this.focus.col + dc)),
      };
      this.changed();
    } else if (event.key === " " || event.key === "Enter") {
      this.openCells([this.focus]);
    } else {
      return;
    }
    event.preventDefault();
  }

  openCells(cells) {
    let any = false;
    for (const { row, col } of cells) {
      any = this.grid.open(row, col) || any;
    }
    if (any) {
      this.changed();
    }
  }

  fillToP() {
    const reading = fraction(this.fields.p.value, "p");
    if (!showReading(this.fields.p, reading)) {
      return;
    }
    this.stopFill();
    const cells = this.settings.n * this.settings.n;
    // The fewest open cells whose fraction is at least p.
    this.grid.fillTo(Math.min(cells, Math.ceil(reading.value * cells - 1e-9)));
    this.changed();
  }

  updateSpeed() {
    const rate = cellsPerSecond(Number($("speed").value));
    const text = `${rate.toLocaleString("en")} cells per second`;
    $("speed-value").textContent = text;
    $("speed").setAttribute("aria-valuetext", text);
  }

  startFill() {
    if (this.grid.openSites() === this.settings.n * this.settings.n) {
      return;
    }
    this.filling = true;
    this.owed = 1; // the first cell at once, the rest at the chosen speed
    this.lastFrame = null;
    $("random-fill").setAttribute("aria-pressed", "true");
    this.changed();
  }

  stopFill() {
    this.filling = false;
    $("random-fill").setAttribute("aria-pressed", "false");
  }

  // Asks for one frame; any number of changes before it are drawn together.
  changed() {
    if (!this.frameRequested) {
      this.frameRequested = true;
      requestAnimationFrame((time) => this.frame(time));
    }
  }

  frame(time) {
    this.frameRequested = false;
    if (this.filling) {
      if (this.lastFrame !== null) {
        // At most a tenth of a second's worth, so a page left in the background does not
        // come back to a burst.
        this.owed +=
          (cellsPerSecond(Number($("speed").value)) * Math.min(time - this.lastFrame, 100)) / 1000;
      }
      this.lastFrame = time;
      const wasPercolating = this.grid.percolates();
      while (this.owed >= 1) {
        this.owed -= 1;
        if (this.grid.step() < 0 || (!wasPercolating && this.grid.percolates())) {
          this.stopFill();
          break;
        }
      }
      if (this.filling) {
        this.changed();
      }
    }
    this.render();
  }

  render() {
    const { grid, settings, view } = this;
    const cells = settings.n * settings.n;
    const open = grid.openSites();
    $("open-sites").textContent = String(open);
    $("fraction-open").textContent = (open / cells).toFixed(6);
    $("groups").textContent = String(grid.groups());
    $("largest-group").textContent = String(grid.largestGroup());
    $("longest-path").textContent = String(grid.longestPath());
    $("compare-count").textContent = String(grid.compareCount());
    $("access-count").textContent = String(grid.accessCount());

    const status = $("status");
    if (grid.percolates()) {
      const at = grid.percolatedAt();
      status.textContent = `Percolates! It first did with ${at} of ${cells} cells open (fraction ${(at / cells).toFixed(6)}).`;
    } else {
      status.textContent = `Does not percolate yet: ${open} of ${cells} cells open.`;
    }
    // Read last and used at once: figures like the longest path allocate in the module, which
    // may move its memory from under an earlier view.
    const states = grid.states();
    view.fitToDisplay();
    view.draw(states, document.activeElement === view.canvas ? this.focus : null);
    this.renderForest(states);
  }

  renderForest(states) {
    const { grid, settings } = this;
    const forest = $("forest");
    const parentsBox = $("parents");
    if (settings.n > MAX_FOREST) {
      $("forest-note").textContent =
        `The forest is drawn for grids up to ${MAX_FOREST} × ${MAX_FOREST}; this one has ${settings.n * settings.n + 2} elements.`;
      forest.replaceChildren();
      parentsBox.replaceChildren();
      return;
    }
    $("forest-note").textContent =
      "Each element points at its parent; roots are ringed. T and B are the virtual top and bottom elements.";
    // Copied at once: a view into the module's memory lasts only until the module allocates.
    const parents = Array.from(grid.parents());
    const top = grid.topElement();
    const bottom = grid.bottomElement();
    drawForest(forest, parents, top, bottom, (i) => states[i] !== 0);
    drawParents(parentsBox, parents, top, bottom);
  }
}

async function start() {
  const status = $("status");
  try {
    const module = await createPercolationModule();
    new Page(module);
    new ExplorerPanel({
      form: $("explorer-controls"),
      size: $("explorer-size"),
      trials: $("trials"),
      seedField: $("explorer-seed"),
      run: $("run"),
      cancel: $("cancel"),
      progress: $("explorer-progress"),
      status: $("explorer-status"),
      mean: $("mean-threshold"),
      stddev: $("standard-deviation"),
      ci95: $("confidence"),
      rate: $("trials-per-second"),
      curve: $("curve"),
      curveRows: $("curve-table").tBodies[0],
    });
  } catch (error) {
    status.textContent = `The page could not start its WebAssembly module: ${error.message ?? error}`;
  }
}

start();
