// What the page says beside the grid: its figures, the status line, the forest under it and the
// notes on its lattice. The figures that take a pass over every element are costly on a large
// grid, so they are read at intervals while work goes on, and what they took is reported for
// the frame's budget.
import { count, grouped } from "./fields.js";
import { LatticeGrid } from "./lattice-grid.js";

const $ = (id) => document.getElementById(id);

export const MAX_FOREST = 8;
// The figures that take a pass over every element are read this often while work goes on.
const SLOW_FIGURES_MS = 400;
// The status region is read out by screen readers: while a fill runs it changes this often.
const STATUS_MS = 1000;

export class GridFigures {
  constructor(forest) {
    this.forest = forest;
    this.countingSince = null; // { time, counted } as the figures' counting began
    this.slowFiguresAt = -Infinity;
    this.slowFiguresMs = 0; // what the passes over every element took last time
    this.slowFiguresSpent = 0; // and in this frame
    this.statusAt = -Infinity;
    this.statusState = "";
    this.lastParents = null;
  }

  // A new grid: the old grid's figures are not its own, "…" until they are counted.
  clear() {
    this.lastParents = null;
    this.forest.clear(); // drawn again once the new grid's figures are counted
    for (const id of ["groups", "largest-group", "longest-path", "compare-count", "access-count"]) {
      $(id).textContent = "…";
    }
    this.slowFiguresMs = 0;
  }

  // The forest is drawn again whole, with no nodes marked as changed.
  forgetParents() {
    this.lastParents = null;
  }

  // The status is written at its next rendering, however soon.
  statusDue() {
    this.statusAt = -Infinity;
  }

  // What the passes over every element will take of this frame, if they are due in it.
  slowMsDue(time) {
    return time - this.slowFiguresAt >= SLOW_FIGURES_MS ? this.slowFiguresMs : 0;
  }

  // The figures and the status of `grid` (its `cells`, the page's `task`; `ready`, whether its
  // picture is); answers what the passes over every element took.
  render({ grid, settings, cells, task }, time, settled, ready) {
    this.slowFiguresSpent = 0;
    const shown = { grid, settings, cells };
    if (grid instanceof LatticeGrid) {
      this.renderSweepFigures(shown, settled);
    } else {
      this.renderConsoleFigures(shown, time, settled);
    }
    this.renderStatus(grid, cells, task, time, ready);
    return this.slowFiguresSpent;
  }

  renderConsoleFigures(shown, time, settled) {
    const { grid } = shown;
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
      this.renderConsoleForest(shown);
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

  renderStatus(grid, cells, task, time, ready) {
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
    if (task?.kind === "fill-to") {
      text += ` Filling to ${grouped(task.target)} open…`;
      state += " filling";
    } else if (task?.kind === "fill") {
      state += " random fill";
    }
    // Read out at each change of state, and at most once a second in between.
    const status = $("status");
    if (state !== this.statusState || !task || time - this.statusAt >= STATUS_MS) {
      if (status.textContent !== text) {
        status.textContent = text;
      }
      this.statusState = state;
      this.statusAt = time;
    }
  }

  // The sweep's own figures, as of its last picture: the console's counters are the square
  // sites' union-find's, which this grid has not.
  renderSweepFigures(shown, settled) {
    const { grid } = shown;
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
      this.renderSweepForest(shown);
    }
  }

  // For small 2-D lattices, each site pointing at its cluster's root as the sweep finds it.
  renderSweepForest({ grid, settings }) {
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
    this.drawForest(roots, n, isOpen);
  }

  renderConsoleForest({ grid, settings, cells }) {
    $("forest-section").classList.toggle("empty", settings.n > MAX_FOREST);
    if (settings.n > MAX_FOREST) {
      $("forest-note").textContent =
        `The forest is drawn for grids up to ${MAX_FOREST} × ${MAX_FOREST}; this one has ${grouped(cells + 2)} elements.`;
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
    this.drawForest(parents, settings.n, (i) => states[i] !== 0);
  }

  // The nodes whose parent changed since the last drawing are marked.
  drawForest(parents, n, isOpen) {
    const changed = this.lastParents
      ? parents.flatMap((p, i) => (this.lastParents[i] !== p ? [i] : []))
      : [];
    this.lastParents = parents;
    this.forest.draw(parents, n, isOpen, changed);
  }
}

// The notes, help and legend for the console's square sites (`console`), or for the sweep of
// another lattice or model.
export function describeLattice(settings, console) {
  const note = $("lattice-note");
  note.hidden = console;
  $("compression").disabled = !console;
  const help = $("grid-help");
  help.dataset.console ??= help.textContent.trim();
  help.textContent = console
    ? help.dataset.console
    : settings.model === "bond"
      ? `Click or drag to open the bonds under the pointer: each site's block has its bond right and its bond down${["triangular", "cubic"].includes(settings.lattice) ? ", and a third at its corner" : ""}.`
      : "Click or drag to open sites. Arrow keys move the focus site; Space or Enter opens it.";
  const { lattice, model, boundary } = settings;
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
