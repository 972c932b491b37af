// The grid on a canvas: one pixel per cell in an offscreen image, scaled up in one draw, so a
// frame costs one pass over the cells whatever number were opened since the last.

// RGB of the cell states the module writes: closed, open, full, full and spanning.
export const STATE_COLOURS = [
  [39, 48, 63],
  [244, 241, 232],
  [47, 123, 217],
  [240, 140, 0],
];
// With clusters in colour: closed, (unused), (unused), spanning, the largest cluster, then ten
// colours for the others, chosen by the cluster's root; none of them near the four above.
// The largest in wine, not red: under deuteranopia red and the spanning orange both turned
// olive and mustard.
export const LARGEST_COLOUR = [170, 51, 119];
export const CLUSTER_COLOURS = [
  STATE_COLOURS[0],
  STATE_COLOURS[1],
  STATE_COLOURS[2],
  STATE_COLOURS[3],
  LARGEST_COLOUR,
  [141, 211, 199],
  [255, 255, 179],
  [190, 186, 218],
  [128, 177, 211],
  [179, 222, 105],
  [252, 205, 229],
  [188, 128, 189],
  [204, 235, 197],
  [255, 237, 111],
  [102, 194, 165],
];
// The focus ring: a dark ring with a white one inside it, so that one of the two stands out at
// 3 : 1 or more against every cell colour (a single pink ring had 1.05 : 1 on a full cell).
export const FOCUS_RING = [
  [29, 35, 44],
  [255, 255, 255],
];
const MARK_COLOUR = "#00a86b";
const LINE_COLOUR = "rgba(120, 128, 140, 0.45)";

export class GridView {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d");
    this.n = 0;
    this.cells = null;
    this.image = null;
    this.marked = null;
  }

  // A cell or a list of cells to outline as well as the focus (from a forest or a log), or null.
  setMarked(cell) {
    this.marked = cell;
  }

  setSize(n) {
    if (n === this.n) {
      return;
    }
    this.n = n;
    this.cells = document.createElement("canvas");
    this.cells.width = n;
    this.cells.height = n;
    this.image = this.cells.getContext("2d").createImageData(n, n);
  }

  // The canvas's own resolution follows its displayed size, so lines stay sharp.
  fitToDisplay() {
    const ratio = window.devicePixelRatio || 1;
    const side = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    if (this.canvas.width !== side || this.canvas.height !== side) {
      this.canvas.width = side;
      this.canvas.height = side;
    }
  }

  // states: one byte per cell, row by row; clusters: whether they are cluster colours; focus:
  // { row, col } or null.
  draw(states, clusters, focus) {
    const { n, image, context, canvas } = this;
    // One 32-bit write a pixel, from a table of the colours as the pixels' bytes read.
    const pixels = new Uint32Array(image.data.buffer);
    const table = (clusters ? this.clusterWords : this.stateWords) ?? this.words(clusters);
    for (let i = 0; i < states.length; i += 1) {
      pixels[i] = table[states[i]];
    }
    this.cells.getContext("2d").putImageData(image, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(this.cells, 0, 0, canvas.width, canvas.height);

    const cell = canvas.width / n;
    if (cell >= 6) {
      context.strokeStyle = LINE_COLOUR;
      context.lineWidth = 1;
      context.beginPath();
      for (let k = 1; k < n; k += 1) {
        const at = Math.round(k * cell) + 0.5;
        context.moveTo(at, 0);
        context.lineTo(at, canvas.height);
        context.moveTo(0, at);
        context.lineTo(canvas.width, at);
      }
      context.stroke();
    }
    for (const marked of this.marked === null ? [] : [this.marked].flat()) {
      this.outline({ row: Math.floor(marked / n), col: marked % n }, MARK_COLOUR);
    }
    if (focus) {
      const [dark, light] = FOCUS_RING.map((rgb) => `rgb(${rgb.join(", ")})`);
      const width = this.outline(focus, dark);
      this.outline(focus, light, width, width);
    }
  }

  words(clusters) {
    const colours = clusters ? CLUSTER_COLOURS : STATE_COLOURS;
    const bytes = new Uint8ClampedArray(4 * colours.length);
    colours.forEach((rgb, k) => bytes.set([...rgb, 255], 4 * k));
    const table = new Uint32Array(bytes.buffer);
    if (clusters) {
      this.clusterWords = table;
    } else {
      this.stateWords = table;
    }
    return table;
  }

  // A ring on a cell, never smaller than a few pixels so that it shows on the largest grids.
  // `inset` draws it that far inside the ring of the same cell; `given` sets its width. The
  // ring's width.
  outline({ row, col }, colour, inset = 0, given = 0) {
    const { context, canvas, n } = this;
    const cell = canvas.width / n;
    const width = given || Math.max(2, Math.min(4, cell / 6));
    const side = Math.max(cell, 14) - 2 * inset;
    // Kept inside the canvas, so that a ring on an edge cell shows whole.
    const inside = (centre) =>
      Math.min(Math.max(centre - side / 2, inset), canvas.width - side - inset);
    const x = inside((col + 0.5) * cell);
    const y = inside((row + 0.5) * cell);
    context.strokeStyle = colour;
    context.lineWidth = width;
    context.strokeRect(x + width / 2, y + width / 2, side - width, side - width);
    return width;
  }

  // The cell under a pointer event's position, or null outside the grid.
  cellAt(event) {
    const { canvas } = this;
    const box = canvas.getBoundingClientRect();
    const x = event.clientX - box.left - canvas.clientLeft;
    const y = event.clientY - box.top - canvas.clientTop;
    const col = Math.floor((x / canvas.clientWidth) * this.n);
    const row = Math.floor((y / canvas.clientHeight) * this.n);
    if (row < 0 || col < 0 || row >= this.n || col >= this.n) {
      return null;
    }
    return { row, col };
  }
}

// The cells from one cell to another, both included, each a side-neighbour of the one before
// and staying next to the straight line, so that a fast drag opens an unbroken path.
export function cellsBetween(from, to) {
  const cells = [{ ...from }];
  const rows = to.row - from.row;
  const cols = to.col - from.col;
  let { row, col } = from;
  while (row !== to.row || col !== to.col) {
    // Step along the axis that leaves the cell closer to the line from `from` to `to`.
    const offRow = Math.abs((row + Math.sign(rows) - from.row) * cols - (col - from.col) * rows);
    const offCol = Math.abs((row - from.row) * cols - (col + Math.sign(cols) - from.col) * rows);
    if (col === to.col || (row !== to.row && offRow <= offCol)) {
      row += Math.sign(rows);
    } else {
      col += Math.sign(cols);
    }
    cells.push({ row, col });
  }
  return cells;
}
