// The union-find forest of a small grid as SVG: every element (its number and its cell), an
// arrow from each element to its parent, roots ringed, what the last change set marked; and the
// parents array beside it.

const SVG = "http://www.w3.org/2000/svg";
const SLOT = 30; // horizontal distance between leaves
const LEVEL = 48; // vertical distance between depths
const RADIUS = 12;
const MARGIN = 22;

// Positions for every element: the trees of two or more elements side by side, each root at
// the top and its leaves in depth-first order; single elements in rows beneath them. The trees
// stand in the order of their smallest elements, which a union changes only for the tree it
// makes, so that a new root does not send its tree, and every tree after it, across the box.
export function layoutForest(parents) {
  const count = parents.length;
  const children = Array.from({ length: count }, () => []);
  const roots = [];
  for (let i = 0; i < count; i += 1) {
    if (parents[i] === i) {
      roots.push(i);
    } else {
      children[parents[i]].push(i);
    }
  }
  const x = new Array(count).fill(0);
  const depth = new Array(count).fill(0);
  let leaves = 0;
  let deepest = 0;
  const place = (node, level) => {
    depth[node] = level;
    deepest = Math.max(deepest, level);
    const kids = children[node];
    if (kids.length === 0) {
      x[node] = leaves;
      leaves += 1;
      return;
    }
    for (const kid of kids) {
      place(kid, level + 1);
    }
    x[node] = (x[kids[0]] + x[kids[kids.length - 1]]) / 2;
  };
  const rootOf = (i) => {
    let at = i;
    for (let steps = 0; parents[at] !== at && steps < count; steps += 1) {
      at = parents[at];
    }
    return at;
  };
  const smallest = new Map();
  for (let i = count - 1; i >= 0; i -= 1) {
    smallest.set(rootOf(i), i);
  }
  const singles = [];
  const trees = [];
  for (const root of roots) {
    (children[root].length === 0 ? singles : trees).push(root);
  }
  trees.sort((a, b) => smallest.get(a) - smallest.get(b));
  for (const root of trees) {
    place(root, 0);
  }
  const treeRows = leaves > 0 ? deepest + 1 : 0;
  const columns = Math.max(leaves, 12);
  const positions = new Array(count);
  for (let i = 0; i < count; i += 1) {
    positions[i] = { x: MARGIN + x[i] * SLOT, y: MARGIN + depth[i] * LEVEL };
  }
  singles.forEach((element, k) => {
    positions[element] = {
      x: MARGIN + (k % columns) * SLOT,
      y: MARGIN + (treeRows + Math.floor(k / columns)) * LEVEL,
    };
  });
  const rows = treeRows + Math.ceil(singles.length / columns);
  return {
    positions,
    width: 2 * MARGIN + (columns - 1) * SLOT,
    height: 2 * MARGIN + Math.max(rows - 1, 0) * LEVEL,
  };
}

function element(name, attributes, parent) {
  const node = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) {
    node.setAttribute(key, String(value));
  }
  parent?.appendChild(node);
  return node;
}

// The forest of a grid of side n: the last elements are its virtual top and bottom.
// isOpen(i): whether cell i is open; changed: the elements whose parent the last change set.
export function drawForest(container, parents, n, isOpen, changed = []) {
  const top = n * n;
  const bottom = n * n + 1;
  const { positions, width, height } = layoutForest(parents);
  const name = (i) => (i === top ? "T" : i === bottom ? "B" : String(i));
  const where = (i) =>
    i === top
      ? "virtual top"
      : i === bottom
        ? "virtual bottom"
        : `(${Math.floor(i / n)}, ${i % n})`;
  // Scaled to its box, never clipped: the drawing's own size is only its aspect ratio.
  const svg = element("svg", {
    viewBox: `0 0 ${width} ${height}`,
    preserveAspectRatio: "xMidYMin meet",
    role: "img",
    "aria-label": "Union-find forest",
  });
  // Its width in its own units, for a style that draws it at a fixed scale (the projector's).
  svg.style.setProperty("--forest-units", String(width));
  const defs = element("defs", {}, svg);
  for (const [id, colour] of [
    ["arrowhead", "#5b6472"],
    ["arrowhead-changed", "#c77700"],
    ["arrowhead-lit", "#e8175d"],
  ]) {
    const marker = element(
      "marker",
      {
        id,
        viewBox: "0 0 10 10",
        refX: 10,
        refY: 5,
        markerWidth: 7,
        markerHeight: 7,
        orient: "auto-start-reverse",
      },
      defs,
    );
    element("path", { d: "M 0 0 L 10 5 L 0 10 z", fill: colour }, marker);
  }
  const recent = new Set(changed);

  const arrows = element("g", {}, svg);
  for (let i = 0; i < parents.length; i += 1) {
    const parent = parents[i];
    if (parent === i) {
      continue;
    }
    const from = positions[i];
    const to = positions[parent];
    const length = Math.hypot(to.x - from.x, to.y - from.y) || 1;
    const ux = (to.x - from.x) / length;
    const uy = (to.y - from.y) / length;
    element(
      "line",
      {
        class: recent.has(i) ? "arrow changed" : "arrow",
        "data-from": i,
        "data-to": parent,
        x1: from.x + ux * RADIUS,
        y1: from.y + uy * RADIUS,
        x2: to.x - ux * (RADIUS + 1),
        y2: to.y - uy * (RADIUS + 1),
        "marker-end": recent.has(i) ? "url(#arrowhead-changed)" : "url(#arrowhead)",
      },
      arrows,
    );
  }
  for (let i = 0; i < parents.length; i += 1) {
    const kinds = ["node"];
    if (parents[i] === i) {
      kinds.push("root");
    }
    if (i === top || i === bottom) {
      kinds.push("virtual");
    } else {
      kinds.push(isOpen(i) ? "open" : "closed");
    }
    if (recent.has(i)) {
      kinds.push("changed");
    }
    const group = element(
      "g",
      {
        class: kinds.join(" "),
        "data-element": i,
        transform: `translate(${positions[i].x} ${positions[i].y})`,
      },
      svg,
    );
    element("title", {}, group).textContent =
      `${name(i)} ${where(i)}: parent ${name(parents[i])}${parents[i] === i ? " (root)" : ""}`;
    element("circle", { r: i === top || i === bottom ? RADIUS + 2 : RADIUS }, group);
    element("text", { class: "id", y: i < top ? -3 : 0 }, group).textContent = name(i);
    if (i < top) {
      element("text", { class: "cell", y: 6 }, group).textContent = `${Math.floor(i / n)},${i % n}`;
    }
  }
  container.replaceChildren(svg);
  return svg;
}

// Marks element and the path from it to its root, and the arrows on the way (null: none).
export function highlightPath(svg, parents, start) {
  for (const lit of svg.querySelectorAll(".lit")) {
    lit.classList.remove("lit");
    if (lit.tagName === "line") {
      const changed = lit.classList.contains("changed");
      lit.setAttribute("marker-end", changed ? "url(#arrowhead-changed)" : "url(#arrowhead)");
    }
  }
  if (start === null || start >= parents.length) {
    return;
  }
  let at = start;
  for (let steps = 0; steps <= parents.length; steps += 1) {
    svg.querySelector(`g[data-element="${at}"]`)?.classList.add("lit");
    if (parents[at] === at) {
      break;
    }
    const line = svg.querySelector(`line[data-from="${at}"]`);
    line?.classList.add("lit");
    line?.setAttribute("marker-end", "url(#arrowhead-lit)");
    at = parents[at];
  }
}

// The forest and the parents array of a small grid, with the path highlights both ways:
// onNode(element or null) is told when a node is hovered.
export class ForestView {
  constructor(forestBox, parentsBox, onNode) {
    this.forestBox = forestBox;
    this.parentsBox = parentsBox;
    this.svg = null;
    this.parents = [];
    forestBox.addEventListener("pointerover", (event) => {
      const node = event.target.closest?.("g.node");
      if (node) {
        const at = Number(node.dataset.element);
        highlightPath(this.svg, this.parents, at);
        onNode(at);
      }
    });
    forestBox.addEventListener("pointerleave", () => {
      if (this.svg) {
        highlightPath(this.svg, this.parents, null);
      }
      onNode(null);
    });
    // From the keyboard: Left and Right step through the elements, each lit with its path and
    // its cell, and announced.
    this.current = null;
    this.lit = null;
    forestBox.addEventListener("keydown", (event) => {
      const count = this.parents.length;
      const steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -1, ArrowDown: 1 };
      if (count === 0 || !(event.key in steps)) {
        return;
      }
      event.preventDefault();
      const from = this.current ?? (steps[event.key] > 0 ? -1 : count);
      this.current = Math.min(count - 1, Math.max(0, from + steps[event.key]));
      highlightPath(this.svg, this.parents, this.current);
      onNode(this.current);
      const title = this.svg.querySelector(`g[data-element="${this.current}"] title`);
      document.getElementById("forest-announcement").textContent = title?.textContent ?? "";
    });
    forestBox.addEventListener("blur", () => {
      this.current = null;
      onNode(null);
    });
  }

  draw(parents, n, isOpen, changed) {
    this.parents = parents;
    this.svg = drawForest(this.forestBox, parents, n, isOpen, changed);
    drawParents(this.parentsBox, parents, n * n, n * n + 1);
    highlightPath(this.svg, parents, this.current ?? this.lit ?? null);
  }

  // Lights an element's path (null: none), unless the keyboard is stepping through them.
  highlight(element) {
    this.lit = element;
    if (this.svg && this.current === null) {
      highlightPath(this.svg, this.parents, element);
    }
  }

  clear() {
    this.svg = null;
    this.parents = [];
    this.forestBox.replaceChildren();
    this.parentsBox.replaceChildren();
  }
}

export function drawParents(container, parents, top, bottom) {
  const table = document.createElement("table");
  table.setAttribute("aria-label", "Parents array");
  const head = table.createTHead().insertRow();
  for (const title of ["element", "parents[element]"]) {
    const cell = document.createElement("th");
    cell.scope = "col";
    cell.textContent = title;
    head.appendChild(cell);
  }
  const body = table.createTBody();
  const name = (i) => (i === top ? `${i} (top)` : i === bottom ? `${i} (bottom)` : String(i));
  for (let i = 0; i < parents.length; i += 1) {
    const row = body.insertRow();
    row.insertCell().textContent = name(i);
    row.insertCell().textContent = String(parents[i]);
  }
  container.replaceChildren(table);
}
