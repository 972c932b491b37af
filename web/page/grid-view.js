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
// colours for the others, which the module gives out so that neighbouring clusters differ.
// The largest in sky blue: the red it once had and the spanning orange both turned olive and
// mustard under deuteranopia, and the wine after it was near the closed slate under protanopia
// and near the orange under tritanopia. The ten were chosen, by a search over sRGB, to stay apart from each
// other and from the closed, spanning and largest colours in normal vision and under the
// simulated protanopia, deuteranopia and tritanopia alike (the tests measure it).
export const LARGEST_COLOUR = [55, 180, 255];
export const PALETTE = [
  [45, 90, 210],
  [120, 90, 30],
  [255, 195, 225],
  [195, 255, 135],
  [255, 75, 90],
  [165, 75, 150],
  [150, 180, 135],
  [120, 15, 255],
  [255, 255, 15],
  [165, 135, 150],
];
export const CLUSTER_COLOURS = [
  STATE_COLOURS[0],
  STATE_COLOURS[1],
  STATE_COLOURS[2],
  STATE_COLOURS[3],
  LARGEST_COLOUR,
  ...PALETTE,
];
// The focus ring: a dark ring with a white one inside it, so that one of the two stands out at
// 3 : 1 or more against every cell colour (a single pink ring had 1.05 : 1 on a full cell).
export const FOCUS_RING = [
  [29, 35, 44],
  [255, 255, 255],
];
const MARK_COLOUR = "#00a86b";
const MAX_BACKING = 4096;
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

  // The canvas's own resolution follows its displayed size, so lines stay sharp; but not past
  // MAX_BACKING pixels a side (a phone's grid of 24 px cells can be many screens wide), where
  // the browser scales the pixels up.
  fitToDisplay() {
    const ratio = window.devicePixelRatio || 1;
    const side = Math.max(1, Math.min(MAX_BACKING, Math.round(this.canvas.clientWidth * ratio)));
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

  // Scrolls the grid's box (where its cells are kept large for a finger) to show a cell.
  reveal({ row, col }) {
    const box = this.canvas.parentElement;
    const cell = this.canvas.clientWidth / this.n;
    const [left, right] = [col * cell, (col + 1) * cell];
    if (left < box.scrollLeft || right > box.scrollLeft + box.clientWidth) {
      box.scrollLeft = Math.max(0, left - (box.clientWidth - cell) / 2);
    }
    const top = this.canvas.getBoundingClientRect().top + row * cell;
    if (top < 0 || top + cell > window.innerHeight) {
      window.scrollBy(0, top - (window.innerHeight - cell) / 2);
    }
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
