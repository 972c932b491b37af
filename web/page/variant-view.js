// One variant beside the grid: its view (title, figures, forest) and the follower that keeps
// its structure up to the grid's openings.
import { drawForest } from "./forest-view.js";
import { grouped } from "./fields.js";
import { h } from "./dom.js";
import { TeachingGrid, variantName } from "./union-find-variants.js";

const MAX_FOREST = 8;

// One variant's view: its title, figures and forest.
export class VariantView {
  constructor(box, side, onNode) {
    this.box = box;
    this.title = h("h4", { class: "variant-title" });
    this.figures = h("table", { class: "figures variant-figures" });
    this.figures.append(h("caption", { class: "visually-hidden" }, `Figures of variant ${side}`));
    this.cells = {};
    for (const [key, label] of [
      ["finds", "Finds"],
      ["unions", "Unions"],
      ["cost", "Cost"],
      ["height", "Tree height"],
      ["largest", "Largest tree"],
    ]) {
      const id = `variant-${side}-${key}`;
      this.cells[key] = h("td", { id, "aria-labelledby": `${id}-label` });
      this.figures.append(
        h("tr", {}, h("th", { scope: "row", id: `${id}-label` }, label), this.cells[key]),
      );
    }
    // Focusable: in projector mode its box scrolls sideways, and the keys must reach it too.
    this.forest = h("div", {
      class: "forest-drawing variant-forest",
      tabindex: 0,
      role: "group",
      "aria-label": `Forest of variant ${side}: click a node for its log entries`,
    });
    this.forest.addEventListener("click", (event) => {
      const node = event.target.closest?.("g.node");
      if (node) onNode(Number(node.dataset.element));
    });
    box.append(this.title, this.figures, this.forest);
  }

  show(grid, variant, n, isOpen) {
    this.title.textContent = variantName(variant);
    const figures = grid
      ? {
          finds: grouped(grid.uf.finds),
          unions: grouped(grid.uf.unions),
          cost: grouped(grid.uf.cost),
          height: grouped(grid.uf.height()),
          largest: grouped(grid.uf.largest()),
        }
      : {};
    for (const [key, cell] of Object.entries(this.cells)) cell.textContent = figures[key] ?? "…";
    if (grid && n <= MAX_FOREST) {
      const parents = Array.from(grid.uf.parent);
      const changed =
        this.lastParents?.length === parents.length
          ? parents.flatMap((p, i) => (this.lastParents[i] !== p ? [i] : []))
          : [];
      this.lastParents = parents;
      this.svg = drawForest(this.forest, parents, n, isOpen, changed);
      this.svg.setAttribute("aria-label", `Forest of ${variantName(variant)}`);
    } else {
      this.lastParents = null;
      this.svg = null;
      this.forest.replaceChildren();
    }
  }

  // Lights the nodes of `elements`, and the arrows between two of them.
  light(elements) {
    if (!this.svg) return;
    for (const lit of this.svg.querySelectorAll(".lit")) lit.classList.remove("lit");
    const set = new Set(elements);
    for (const element of set) {
      this.svg.querySelector(`g[data-element="${element}"]`)?.classList.add("lit");
      const line = this.svg.querySelector(`line[data-from="${element}"]`);
      if (line && set.has(Number(line.dataset.to))) line.classList.add("lit");
    }
  }
}

// A variant following the openings: rebuilt when they no longer begin as it has them.
export class Follower {
  constructor(n, variant) {
    this.grid = new TeachingGrid(n, variant);
    this.applied = [];
    // Cost per operation and height each time a tenth more of the grid opened.
    this.marks = [];
  }

  // Applies cells[applied .. upTo) until the deadline; whether it has them all.
  follow(cells, upTo, deadline) {
    const { grid } = this;
    while (this.applied.length < upTo) {
      const cell = cells[this.applied.length];
      grid.open(cell);
      this.applied.push(cell);
      const tenth = Math.max(1, Math.round((grid.n * grid.n) / 10));
      if (grid.openings % tenth === 0) this.marks.push(this.mark());
      if (performance.now() >= deadline) break;
    }
    return this.applied.length === upTo;
  }

  mark() {
    const { grid } = this;
    return {
      open: grid.openings,
      perOperation: grid.uf.cost / grid.operations,
      height: grid.uf.height(),
    };
  }
}

// The table of cost per operation and tree height as the grid fills, for two followers.
export function fillCompareTable(table, names, [a, b]) {
  table.replaceChildren(
    h(
      "caption",
      {},
      "Cost per operation (unions and connected questions) and tree height as the grid fills",
    ),
    h(
      "thead",
      {},
      h(
        "tr",
        {},
        h("th", { scope: "col" }, "Open cells"),
        h("th", { scope: "col" }, `${names[0]}: cost per operation`),
        h("th", { scope: "col" }, "height"),
        h("th", { scope: "col" }, `${names[1]}: cost per operation`),
        h("th", { scope: "col" }, "height"),
      ),
    ),
  );
  const body = h("tbody");
  const rows = a.marks.map((mark, k) => [mark, b.marks[k]]);
  if (a.grid.openings !== rows.at(-1)?.[0].open) rows.push([a.mark(), b.mark()]);
  for (const [x, y] of rows) {
    body.append(
      h(
        "tr",
        {},
        h("td", {}, grouped(x.open)),
        h("td", {}, x.perOperation.toFixed(2)),
        h("td", {}, String(x.height)),
        h("td", {}, y.perOperation.toFixed(2)),
        h("td", {}, String(y.height)),
      ),
    );
  }
  table.append(body);
}
