// The grid's pointer and keys: a click, a drag or a tap opens cells, Shift with a click or Enter
// selects a cell's entries in the operation log, and the arrow keys move a focus cell that a
// screen reader hears of. The grid is fitted to the window here too, as what stands above it
// grows or the window changes.
import { cellsBetween } from "./grid-view.js";

const $ = (id) => document.getElementById(id);

// Where cells are opened by a finger, none is smaller than this (CSS px).
const FINGER_SIZED = "(max-width: 40rem), (pointer: coarse)";
const MIN_TOUCH_CELL = 24;
// A touch that moves less than this (CSS px) before it lifts is a tap.
const TAP_PX = 10;

export class GridInput {
  // `page` answers view() (the grid's view, whose canvas is the one given), side() (cells a
  // side, or null before the first grid), cellState(row, col) (0 closed, 1 open, 2 or 3 full),
  // and takes open(cells), select(cell), hover(cell) and changed().
  constructor(canvas, page) {
    this.canvas = canvas;
    this.page = page;
    this.focus = { row: 0, col: 0 };
    this.showFocus = false; // after a key, not after a click or a tap
    this.dragFrom = null;
    this.tapFrom = null;
    this.bind();
  }

  // The focus cell for drawing, or null where it is not to be shown.
  shownFocus() {
    return this.showFocus && document.activeElement === this.canvas ? this.focus : null;
  }

  // A grid of side n: the focus stays where it was, within it.
  setSide(n) {
    this.focus = { row: Math.min(this.focus.row, n - 1), col: Math.min(this.focus.col, n - 1) };
    this.fit();
  }

  // After cells were opened: a screen reader hears the focus cell's state if the keys moved it.
  opened() {
    if (this.showFocus) {
      this.announceFocus();
    }
  }

  bind() {
    const { canvas, page } = this;
    canvas.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) {
        return;
      }
      this.showFocus = false;
      const cell = page.view().cellAt(event);
      if (!cell) {
        return;
      }
      if (event.shiftKey) {
        page.select(cell); // its log entries, not an opening
        return;
      }
      // A finger scrolls the page unless Draw is on; it opens one cell when it lifts in place.
      if (event.pointerType === "touch" && !$("draw").checked) {
        this.tapFrom = { cell, x: event.clientX, y: event.clientY };
        return;
      }
      canvas.setPointerCapture(event.pointerId);
      this.dragFrom = cell;
      page.open([cell]);
    });
    canvas.addEventListener("pointermove", (event) => {
      const cell = page.view().cellAt(event);
      if (event.pointerType === "mouse") {
        page.hover(cell);
      }
      if (!this.dragFrom) {
        return;
      }
      if (cell && (cell.row !== this.dragFrom.row || cell.col !== this.dragFrom.col)) {
        page.open(cellsBetween(this.dragFrom, cell));
        this.dragFrom = cell;
      }
    });
    canvas.addEventListener("pointerup", (event) => {
      const tap = this.tapFrom;
      if (tap && Math.hypot(event.clientX - tap.x, event.clientY - tap.y) < TAP_PX) {
        page.open([tap.cell]);
      }
      this.tapFrom = null;
      this.dragFrom = null;
    });
    canvas.addEventListener("pointercancel", () => {
      this.tapFrom = null;
      this.dragFrom = null;
    });
    canvas.addEventListener("pointerleave", () => page.hover(null));
    canvas.addEventListener("keydown", (event) => this.key(event));
    canvas.addEventListener("focus", () => {
      this.announceFocus();
      page.changed();
    });
    canvas.addEventListener("blur", () => page.changed());
    new ResizeObserver(() => page.changed()).observe(canvas);
    window.addEventListener("resize", () => this.fit());
    // What stands above the grid grows as the page fills in its text (the status, a notice, a
    // wrapped row of controls): the grid is fitted again, or its bottom would be cut off.
    const container = canvas.parentElement.parentElement;
    const above = new ResizeObserver(() => this.fit());
    for (const sibling of container.parentElement.children) {
      if (sibling === container) {
        break;
      }
      above.observe(sibling);
    }
    this.fit();
  }

  // The grid as large as the window allows below its top and beside nothing narrower than
  // itself: at 1280 x 800 the whole grid and the status above it are on screen. On a phone (or
  // any touch screen) a cell is never under 24 px, for a finger: the grid then scrolls in its
  // own box rather than shrink.
  fit() {
    const { canvas } = this;
    const top = canvas.getBoundingClientRect().top + window.scrollY;
    // The nearest box around the grid's own scrolling box (on a phone it lays out as its
    // parent's).
    let box = canvas.parentElement.parentElement;
    while (box.parentElement && box.clientWidth === 0) {
      box = box.parentElement;
    }
    const width = box.clientWidth;
    let side = Math.max(200, Math.min(width, window.innerHeight - top - 16, 1100));
    const n = this.page.side();
    if (window.matchMedia(FINGER_SIZED).matches && n !== null) {
      side = Math.max(side, MIN_TOUCH_CELL * n);
    }
    canvas.style.setProperty("--side", `${Math.floor(side)}px`);
  }

  key(event) {
    const { page } = this;
    const n = page.side();
    const step = Math.max(1, Math.round(n / 10));
    const moves = {
      ArrowUp: [-1, 0],
      ArrowDown: [1, 0],
      ArrowLeft: [0, -1],
      ArrowRight: [0, 1],
      PageUp: [-step, 0],
      PageDown: [step, 0],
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
      page.view().reveal(this.focus);
      this.announceFocus();
      page.hover(this.focus);
      page.changed();
    } else if (event.key === "Enter" && event.shiftKey) {
      page.select(this.focus);
    } else if (event.key === " " || event.key === "Enter") {
      this.showFocus = true;
      page.open([page.view().focusTarget?.(this.focus) ?? this.focus]);
    } else {
      return;
    }
    event.preventDefault();
  }

  // What a screen reader says of the focus cell.
  announceFocus() {
    const { row, col } = this.focus;
    const state = ["closed", "open", "full", "full"][this.page.cellState(row, col)];
    $("cell-announcement").textContent = `Row ${row}, column ${col}: ${state}`;
  }
}
