// The grid panel's lattices and models other than the console's square sites: the module's
// PageLattice (the explorer's sweep, in the command's trial order) seen through the calls the
// page makes of its console grid, so that Step, Random fill, Fill to p, the Fraction open
// slider and Colour clusters drive either alike. There is no union-find of the console's here:
// its counters are the square sites'. A click opens the site or bond under it, in the
// picture's 2 x 2 pixels a site.
import { GridView, CLUSTER_COLOURS } from "./grid-view.js";
import { grouped } from "./fields.js";

export const GRID_LATTICES = ["square", "triangular", "honeycomb", "cubic"];
const NO_OPENINGS = new Int32Array(0);
const AXES = ["horizontally", "vertically", "across the layers"];
const DIRECTIONS = { square: 2, triangular: 3, honeycomb: 2, cubic: 3 };

// Whether the settings are the console's own grid (square sites on open boundaries).
export const isConsoleGrid = ({ lattice, model, boundary }) =>
  lattice === "square" && model === "site" && boundary === "open";

export class LatticeGrid {
  constructor(module, { lattice, model, boundary, n, seed, trial }) {
    this.sweep = new module.PageLattice(lattice, model, boundary, n, seed, trial);
    this.lattice = lattice;
    this.model = model;
    this.boundary = boundary;
  }

  delete() {
    this.sweep.delete();
  }
  size() {
    return this.sweep.size();
  }
  elements() {
    return this.sweep.elements();
  }
  layers() {
    return this.sweep.layers();
  }
  setLayer(z) {
    this.sweep.setLayer(z);
  }
  // The word for what opens: sites or bonds.
  unit(count) {
    const word = this.model === "bond" ? "bond" : "site";
    return `${grouped(count)} ${count === 1 ? word : `${word}s`}`;
  }
  compression() {
    return false;
  }
  setCompression() {}
  // The element under a pixel (row, col) of the picture of the shown layer: its site, or under
  // bonds the bond of that pixel (none for the site's own pixel or an empty corner); -1 if none.
  elementAt(row, col) {
    const n = this.size();
    if (row < 0 || col < 0 || row >= 2 * n || col >= 2 * n) {
      return -1;
    }
    const site = (this.sweep.layer() * n + (row >> 1)) * n + (col >> 1);
    if (this.model === "site") {
      return site;
    }
    const d = [-1, 0, 1, 2][(row & 1) * 2 + (col & 1)];
    return d < 0 || d >= DIRECTIONS[this.lattice] ? -1 : site * DIRECTIONS[this.lattice] + d;
  }
  open(row, col) {
    const element = this.elementAt(row, col);
    return element >= 0 && this.sweep.openByHand(element);
  }
  // The elements opened by hand after the order's first prefixLength(), in turn.
  handOpenings() {
    return Array.from(this.sweep.handOpenings(), Number);
  }
  // Elements of the order open, before and after those opened by hand.
  orderOpened() {
    return this.sweep.orderOpened();
  }
  step() {
    return this.sweep.step();
  }
  advance(count, target, ms, stopAtPercolation) {
    return this.sweep.advance(count, target, ms, stopAtPercolation);
  }
  showPrefix(k) {
    return this.sweep.showPrefix(k);
  }
  // An address's openings: the first k of the order, the elements opened by hand, then the
  // order on to `next` of its elements.
  restore(k, cells, next) {
    if (!this.sweep.showPrefix(k)) {
      return false;
    }
    let ok = true;
    for (const element of cells) {
      ok = this.sweep.openByHand(element) && ok;
    }
    this.sweep.stepTo(next);
    return ok;
  }
  openings() {
    return NO_OPENINGS;
  }
  prefixLength() {
    return this.sweep.prefixLength();
  }
  nextPosition() {
    return this.sweep.openElements();
  }
  work(ms) {
    return this.sweep.work(ms);
  }
  pictureReady() {
    return this.sweep.pictureReady();
  }
  figuresReady() {
    return this.sweep.pictureReady();
  }
  countedOpenings() {
    return this.sweep.openElements();
  }
  percolates() {
    return this.sweep.percolatedAt() > 0;
  }
  percolatedAt() {
    return this.sweep.percolatedAt();
  }
  openSites() {
    return this.sweep.openElements();
  }
  groups() {
    return this.sweep.groups();
  }
  largestGroup() {
    return this.sweep.largest();
  }
  spanning() {
    return this.sweep.spanning();
  }
  states(clusters) {
    return this.sweep.states(clusters);
  }
  clusterWork(ms) {
    return this.sweep.work(ms);
  }
  clusterStates() {
    return this.sweep.states(true);
  }
  clusterConflicts() {
    return 0;
  }
  // The site's state in the shown layer, as the console grid's: closed, open, full, spanning.
  cellState(row, col) {
    const n = this.size();
    if (row < 0 || row >= n || col < 0 || col >= n || !this.pictureReady()) {
      return 0;
    }
    const byte = this.sweep.states(false)[2 * row * 2 * n + 2 * col];
    return byte <= 3 ? byte : 1;
  }
  parents() {
    return NO_OPENINGS;
  }
  // Each site's root in the last picture, a closed site its own: the sweep's forest as its
  // finds see it (valid until the module next allocates).
  roots() {
    return Array.from(this.sweep.roots(), (root, i) => (root < 0 ? i : root));
  }

  // The status line: spanning on open boundaries, each direction's first wrap on the torus.
  statusText() {
    const total = this.elements();
    const of = `of ${this.unit(total)}`;
    const open = this.sweep.openElements();
    const at = this.sweep.percolatedAt();
    if (at === 0) {
      const what = this.boundary === "periodic" ? "Does not wrap yet" : "Does not span yet";
      return { text: `${what}: ${grouped(open)} ${of} open.`, state: "not yet" };
    }
    const fraction = (at / total).toFixed(6);
    if (this.boundary === "open") {
      const across = this.lattice === "cubic" ? "first layer to last" : "top row to bottom";
      return {
        text: `Spans ${across}! It first did with ${grouped(at)} ${of} open (fraction ${fraction}).`,
        state: `percolates ${at}`,
      };
    }
    const axes = this.lattice === "cubic" ? 3 : 2;
    const wraps = [];
    for (let axis = 0; axis < axes; axis += 1) {
      const first = this.sweep.wrappedAt(axis);
      if (first > 0) wraps.push({ axis, first });
    }
    wraps.sort((a, b) => a.first - b.first);
    const [head, ...rest] = wraps;
    const later = rest.map(({ axis, first }) => ` ${AXES[axis]} at ${grouped(first)}`).join(";");
    return {
      text: `Wraps ${AXES[head.axis]}! A cluster first wrapped with ${grouped(at)} ${of} open (fraction ${fraction})${later ? `; ${later.trim()}` : ""}.`,
      state: `percolates ${at} ${wraps.length}`,
    };
  }
}

// Colours beyond the console grid's: a bond the lattice lacks (and a site's empty corner), and
// under bonds a site no open bond reaches.
const LACKING_COLOUR = [226, 230, 236];
const ALONE_COLOUR = [150, 156, 168];

// The lattice's picture: 2 × 2 pixels a site (the site, its bond right, its bond down, and the
// triangular lattice's diagonal or the cubic lattice's bond to the next layer), scaled up.
export class LatticeView extends GridView {
  setSize(n) {
    super.setSize(2 * n);
    this.sites = n;
  }

  // One table for both pictures: the states' four colours are the clusters' first four.
  table() {
    if (!this.latticeWords) {
      const colours = [...CLUSTER_COLOURS, LACKING_COLOUR, ALONE_COLOUR];
      const bytes = new Uint8ClampedArray(4 * colours.length);
      colours.forEach((rgb, k) => bytes.set([...rgb, 255], 4 * k));
      this.latticeWords = new Uint32Array(bytes.buffer);
    }
    return this.latticeWords;
  }

  draw(states) {
    const { image, context, canvas } = this;
    const pixels = new Uint32Array(image.data.buffer);
    const table = this.table();
    for (let i = 0; i < states.length; i += 1) {
      pixels[i] = table[states[i]];
    }
    this.cells.getContext("2d").putImageData(image, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(this.cells, 0, 0, canvas.width, canvas.height);
  }

  // The keys move over sites: the focus site's own pixel.
  focusTarget({ row, col }) {
    return { row: 2 * row, col: 2 * col };
  }

  // The site of a pixel, for the forest.
  siteAt({ row, col }) {
    return (row >> 1) * this.sites + (col >> 1);
  }
}
