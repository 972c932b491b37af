// The cost-growth experiment for two variants, as `percolation-stats --cost` makes it for the
// console's: for N = 8, 16, ... the trial's random order opened until the grid percolates, the
// grid asked after each opening, and the cost per opened cell (construction included) and the
// tree height then. It runs as a generator that yields whenever its deadline has passed, so
// that the page gives it a slice of each frame.
import { h } from "./dom.js";
import { TeachingGrid, variantName } from "./union-find-variants.js";

export const GROWTH_SIZES = [8, 16, 32, 64, 128, 256];
// A series stops at the first size whose trial ran longer than this.
const BUDGET_MS = 3000;

// orderOf(n): the trial's opening order for side n, as an iterator of cells.
// clock.deadline is read at each opening; rows are pushed into `rows` as sizes finish.
export function* costGrowth(variants, orderOf, clock, rows, sizes = GROWTH_SIZES) {
  const stopped = variants.map(() => false);
  for (const n of sizes) {
    const row = { n, cells: n * n, series: [] };
    for (const [index, variant] of variants.entries()) {
      if (stopped[index]) {
        row.series.push(null);
        continue;
      }
      let spent = 0;
      let began = performance.now();
      const grid = new TeachingGrid(n, variant, { log: false });
      for (const cell of orderOf(n)) {
        if (grid.percolates || spent > BUDGET_MS) break;
        grid.open(cell);
        if (performance.now() >= clock.deadline) {
          spent += performance.now() - began;
          yield;
          began = performance.now();
        }
      }
      spent += performance.now() - began;
      if (spent > BUDGET_MS) {
        // Abandoned, as the console abandons a trial over its budget: no figure for it.
        stopped[index] = true;
        row.series.push(null);
        continue;
      }
      row.series.push({
        costPerCell: grid.uf.cost / grid.openings,
        height: grid.uf.height(),
        opened: grid.openings,
      });
    }
    rows.push(row);
    yield;
  }
}

const SVG = "http://www.w3.org/2000/svg";
const COLOURS = ["#1f5fae", "#b35900"];

// Both series on log-log axes: cost per opened cell against cells.
export function growthSvg(variants, rows) {
  const width = 520;
  const height = 300;
  const left = 64;
  const bottom = 40;
  const top = 16;
  const right = 16;
  const points = rows.flatMap((row) => row.series.filter(Boolean).map((s) => s.costPerCell));
  const lowY = Math.log10(Math.max(0.1, Math.min(...points, 1)));
  const highY = Math.log10(Math.max(...points, 10)) + 0.1;
  const lowX = Math.log10(GROWTH_SIZES[0] ** 2);
  const highX = Math.log10(GROWTH_SIZES[GROWTH_SIZES.length - 1] ** 2);
  const x = (cells) =>
    left + ((Math.log10(cells) - lowX) / (highX - lowX)) * (width - left - right);
  const y = (cost) =>
    height -
    bottom -
    ((Math.log10(Math.max(cost, 0.1)) - lowY) / (highY - lowY)) * (height - top - bottom);
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", `0 0 ${width} ${height}`);
  svg.setAttribute("role", "img");
  svg.setAttribute(
    "aria-label",
    `Cost per opened cell against cells at percolation, log-log: ${variants.map(variantName).join(" and ")}`,
  );
  const add = (name, attributes, text) => {
    const node = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
    if (text !== undefined) node.textContent = text;
    svg.appendChild(node);
    return node;
  };
  add("line", {
    x1: left,
    y1: height - bottom,
    x2: width - right,
    y2: height - bottom,
    class: "axis",
  });
  add("line", { x1: left, y1: top, x2: left, y2: height - bottom, class: "axis" });
  for (const n of GROWTH_SIZES) {
    add("text", { x: x(n * n), y: height - bottom + 16, "text-anchor": "middle" }, `${n}²`);
  }
  add("text", { x: (left + width) / 2, y: height - 4, "text-anchor": "middle" }, "cells N² (log)");
  for (let decade = Math.ceil(lowY); decade <= highY; decade += 1) {
    add(
      "text",
      { x: left - 6, y: y(10 ** decade) + 4, "text-anchor": "end" },
      String(10 ** decade),
    );
  }
  add("text", { x: 12, y: top + 4, "text-anchor": "start" }, "cost per cell");
  variants.forEach((variant, index) => {
    const series = rows.filter((row) => row.series[index]);
    const path = series
      .map((row, k) => `${k === 0 ? "M" : "L"} ${x(row.cells)} ${y(row.series[index].costPerCell)}`)
      .join(" ");
    add("path", { d: path, fill: "none", stroke: COLOURS[index], "stroke-width": 2.5 });
    for (const row of series) {
      add("circle", {
        cx: x(row.cells),
        cy: y(row.series[index].costPerCell),
        r: 4,
        fill: COLOURS[index],
      });
    }
    add("rect", {
      x: left + 12,
      y: top + 4 + 18 * index,
      width: 14,
      height: 4,
      fill: COLOURS[index],
    });
    add("text", { x: left + 32, y: top + 10 + 18 * index }, variantName(variant));
  });
  return svg;
}

// The experiment in the page: started, run a slice of each frame, its plot and table shown.
export class GrowthRunner {
  constructor(box, status) {
    this.growthBox = box;
    this.growthStatus = status;
    this.growth = null;
  }

  get running() {
    return this.growth !== null;
  }

  clear() {
    this.growth = null;
    this.growthBox.replaceChildren();
    this.growthStatus.textContent = "";
  }

  // Starts the experiment for the variants on the trial order of seed and trial.
  start(variants, module, seed, trial) {
    const orderOf = function* (n) {
      const grid = new module.PageGrid(n, false, seed, trial);
      try {
        for (let cell = grid.step(); cell >= 0; cell = grid.step()) yield cell;
      } finally {
        grid.delete();
      }
    };
    this.clock = { deadline: 0 };
    this.growthRows = [];
    this.growth = costGrowth(variants, orderOf, this.clock, this.growthRows);
    this.growthVariants = variants;
    this.growthStatus.textContent = "Running: N = 8…";
  }

  // Runs until the deadline (ms on performance.now()); whether it is still running.
  run(deadline) {
    this.clock.deadline = deadline;
    const before = this.growthRows.length;
    const { done } = this.growth.next();
    if (this.growthRows.length !== before || done) {
      const rows = this.growthRows;
      this.growthBox.replaceChildren(growthSvg(this.growthVariants, rows), this.growthTable(rows));
      const next = GROWTH_SIZES[rows.length];
      this.growthStatus.textContent = done
        ? "Done: each size one trial of the grid's seed and trial, opened until it percolates."
        : `Running: N = ${next}…`;
    }
    if (done) this.growth = null;
    return !done;
  }

  growthTable(rows) {
    const names = this.growthVariants.map(variantName);
    const table = h(
      "table",
      { class: "compare-table" },
      h("caption", {}, "Cost per opened cell and tree height at percolation"),
      h(
        "tr",
        {},
        h("th", { scope: "col" }, "N"),
        ...names.flatMap((name) => [
          h("th", { scope: "col" }, `${name}: cost per cell`),
          h("th", { scope: "col" }, "height"),
        ]),
      ),
    );
    for (const row of rows) {
      table.append(
        h(
          "tr",
          {},
          h("td", {}, String(row.n)),
          ...row.series.flatMap((s) =>
            s
              ? [h("td", {}, s.costPerCell.toFixed(2)), h("td", {}, String(s.height))]
              : [h("td", {}, "over its time"), h("td", {}, "")],
          ),
        ),
      );
    }
    return table;
  }
}
