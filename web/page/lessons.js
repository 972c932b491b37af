// Lessons: steps a teacher writes in the page (a grid, its openings, the variants shown and a
// note each), shared as a link and played with Next and Back. Three are built in.
import { parseVariant } from "./union-find-variants.js";

const MAX_STEPS = 100;
const MAX_NOTE = 2000;
const MAX_SIDE = 64;

// Row-major cell numbers of (row, col) pairs on a grid of side n.
const at = (n, pairs) => pairs.map(([row, col]) => row * n + col);

// A row of cells opened every other one, then the gaps: each gap's second union joins two
// sets, which quick-union links root under root whatever their sizes.
const alternate = [0, 2, 4, 6].map((col) => [3, col]);
const gaps = [1, 3, 5].map((col) => [3, col]);

export const BUILT_IN = {
  "quick-find-vs-quick-union": {
    title: "Quick-find against quick-union",
    steps: [
      {
        n: 4,
        variant: "qf",
        compare: "qu",
        cells: [],
        note: "A 4 × 4 grid as it is built: each top-row cell joined to T, each bottom-row cell to B, eight unions. Quick-find compared all 18 entries in each (cost 144); quick-union only looked up two roots each time (cost 0, every element starting as its own root).",
      },
      {
        n: 4,
        variant: "qf",
        compare: "qu",
        cells: at(4, [[1, 1]]),
        note: "(1, 1) opens with no open neighbour: no union, just the question whether T and B are joined. Both answer at no cost: T and B are roots.",
      },
      {
        n: 4,
        variant: "qf",
        compare: "qu",
        cells: at(4, [
          [1, 1],
          [1, 2],
        ]),
        note: "(1, 2) joins (1, 1). Quick-find compares all 18 entries to relabel one; quick-union makes one link. Both forests look alike: quick-find's are always one level deep.",
      },
      {
        n: 4,
        variant: "qf",
        compare: "qu",
        cells: at(4, [
          [1, 1],
          [1, 2],
          [0, 1],
        ]),
        note: "(0, 1) joins the pair to T's set. Quick-find relabels the five elements of T's set; quick-union links T's root under the pair's root, one level deeper: its tree is now two high.",
      },
      {
        n: 4,
        variant: "qf",
        compare: "qu",
        cells: at(4, [
          [1, 1],
          [1, 2],
          [0, 1],
          [2, 1],
          [3, 1],
        ]),
        note: "A path to the bottom: T and B are joined and the grid percolates. Quick-find's finds cost nothing but every union costs N (216 in all); quick-union's cost is the paths it walks (7), but its trees may grow as deep as the unions make them.",
      },
    ],
  },
  "union-by-size": {
    title: "Union by size",
    steps: [
      {
        n: 8,
        variant: "qu",
        compare: "qu+size",
        cells: at(8, alternate),
        note: "Four single cells in row 3, each a tree of one. Left: quick-union, the second term's root always under the first's. Right: union by size, the smaller tree under the larger's root.",
      },
      {
        n: 8,
        variant: "qu",
        compare: "qu+size",
        cells: at(8, [...alternate, gaps[0]]),
        note: "(3, 1) opens: its union with (3, 0) is a tie (sizes 1 and 1), and the tie rule puts the second term's root, the new cell, under the first's. Then (3, 2), a tree of one, meets the pair: quick-union puts the pair's root under (3, 2), two levels; by size (3, 2) goes under the pair's root.",
      },
      {
        n: 8,
        variant: "qu",
        compare: "qu+size",
        cells: at(8, [...alternate, ...gaps]),
        note: "Each gap filled the same way: quick-union's tree is now 4 high, each join putting the whole tree under a single cell; by size it stays 1 high, since each single cell goes under the big tree's root. Select (3, 1) in the forest or the log to see its path.",
      },
    ],
  },
  "path-compression-and-backwash": {
    title: "Path compression and backwash",
    steps: [
      {
        n: 8,
        variant: "qu",
        compare: "qu+compression",
        cells: at(8, [[7, 7], ...alternate, ...gaps]),
        note: "The chain of the union-by-size lesson, built by quick-union, without path compression (left) and with it (right): a path from (3, 1) of 4 steps in both, since no find has walked it yet. (7, 7) is open alone in the bottom row.",
      },
      {
        n: 8,
        variant: "qu",
        compare: "qu+compression",
        cells: at(8, [[7, 7], ...alternate, ...gaps, [4, 1]]),
        note: "(4, 1) opens below (3, 1): the union's find from (3, 1) walks its 4 steps to the root. With path compression every element on the path now points at the root, so the next find from any of them takes one step, and the cells hanging off the path came nearer too: the tree is 2 high instead of 4. Without it the path stays 4 long.",
      },
      {
        n: 8,
        variant: "qu",
        compare: "qu+compression",
        cells: at(8, [
          [7, 7],
          ...alternate,
          ...gaps,
          [4, 1],
          [2, 1],
          [1, 1],
          [0, 1],
          [5, 1],
          [6, 1],
          [7, 1],
        ]),
        note: "Column 1 joins the row to the top and the bottom: T and B are joined, the grid percolates. Backwash: (7, 7) is in the same tree as T, because every bottom-row cell was joined to B, yet no open path reaches it: the grid draws it open, not full. One virtual bottom element cannot tell the two apart.",
      },
    ],
  },
};

// A lesson's steps checked: each a grid of 1 to 64, its variants, its cells inside the grid
// and not repeated, a note; the lesson, or { error } saying what is wrong.
export function checkLesson(lesson) {
  if (!lesson || !Array.isArray(lesson.steps) || lesson.steps.length === 0) {
    return { error: "A lesson needs at least one step." };
  }
  if (lesson.steps.length > MAX_STEPS) {
    return { error: `A lesson has at most ${MAX_STEPS} steps.` };
  }
  const steps = [];
  for (const [index, step] of lesson.steps.entries()) {
    const where = `Step ${index + 1}`;
    const n = Number(step?.n);
    if (!Number.isInteger(n) || n < 1 || n > MAX_SIDE) {
      return { error: `${where}: the grid size must be a whole number from 1 to ${MAX_SIDE}.` };
    }
    if (!parseVariant(step.variant) || (step.compare && !parseVariant(step.compare))) {
      return { error: `${where}: the union-find variant is not one the page knows.` };
    }
    const cells = Array.isArray(step.cells) ? step.cells : [];
    if (
      cells.some((cell) => !Number.isInteger(cell) || cell < 0 || cell >= n * n) ||
      new Set(cells).size !== cells.length
    ) {
      return { error: `${where}: every cell must be one of the grid's, opened once.` };
    }
    const note = String(step.note ?? "").slice(0, MAX_NOTE);
    // The console grid's Compression switch, when the step sets it.
    const compression = typeof step.compression === "boolean" ? step.compression : undefined;
    steps.push({ n, variant: step.variant, compare: step.compare || "", cells, note, compression });
  }
  return { title: String(lesson.title ?? "A lesson").slice(0, 200), steps };
}

// A lesson as text for the address: JSON in base64url, the cells in base 36.
export function encodeLesson(lesson) {
  const compact = {
    t: lesson.title,
    s: lesson.steps.map((step) => [
      step.n,
      step.variant,
      step.compare,
      step.cells.map((cell) => cell.toString(36)).join("."),
      step.note,
      ...(step.compression === undefined ? [] : [step.compression ? 1 : 0]),
    ]),
  };
  const bytes = new TextEncoder().encode(JSON.stringify(compact));
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replaceAll("+", "-").replaceAll("/", "_").replace(/=+$/, "");
}

// The lesson a link holds: a built-in one's name, or "~" and an encoded lesson. The lesson,
// or { error }.
export function readLesson(text) {
  if (Object.hasOwn(BUILT_IN, text)) {
    return checkLesson(BUILT_IN[text]);
  }
  if (!String(text).startsWith("~")) {
    return { error: "The address's lesson is not one the page knows." };
  }
  try {
    const binary = atob(text.slice(1).replaceAll("-", "+").replaceAll("_", "/"));
    const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
    const compact = JSON.parse(new TextDecoder().decode(bytes));
    return checkLesson({
      title: compact.t,
      steps: compact.s.map(([n, variant, compare, cells, note, compression]) => ({
        n,
        variant,
        compare,
        cells: String(cells)
          .split(".")
          .filter((part) => part !== "")
          .map((part) => (/^[0-9a-z]+$/.test(part) ? parseInt(part, 36) : NaN)),
        note,
        compression: compression === undefined ? undefined : compression === 1,
      })),
    });
  } catch {
    return { error: "The address's lesson could not be read: the link may have been cut short." };
  }
}
