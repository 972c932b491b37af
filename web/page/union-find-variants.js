// The union-find variants a lecture compares, as the page's own teaching code: quick-find,
// quick-union, union by size, path compression and path halving, combined freely. Each
// operation is logged with what it did and why, and counted the way the console counts its
// compareCount, so that where a variant is the console's (quick-union alone, or union by size
// with path compression) the parents and the count are the console's after the same openings.
//
// cost, the generalised compareCount: a find adds the parent steps from its element to the root
// (quick-find's find walks none), path compression adds the elements on the path again (every
// one is visited to relink it, the one already under the root too), path halving adds one for
// each element it relinks to its grandparent, and quick-find's union adds every entry it compares
// while relabelling.

export const KINDS = ["quick-find", "quick-union"];
export const PATHS = ["none", "compression", "halving"];

// The presets of the "Union-find" control.
export const PRESETS = {
  "quick-find": { kind: "quick-find", bySize: false, paths: "none" },
  "quick-union": { kind: "quick-union", bySize: false, paths: "none" },
  weighted: { kind: "quick-union", bySize: true, paths: "none" },
};

// A variant as the address writes it: "qf" or "qu", then "+size", "+compression", "+halving".
export function variantCode({ kind, bySize, paths }) {
  return [kind === "quick-find" ? "qf" : "qu", bySize ? "size" : "", paths === "none" ? "" : paths]
    .filter((part) => part !== "")
    .join("+");
}

// The variant of a code, or null for text that is not one.
export function parseVariant(text) {
  const parts = String(text ?? "").split("+");
  const kind = { qf: "quick-find", qu: "quick-union" }[parts[0]];
  if (!kind) {
    return null;
  }
  const rest = parts.slice(1);
  const bySize = rest.includes("size");
  const paths = rest.includes("compression")
    ? "compression"
    : rest.includes("halving")
      ? "halving"
      : "none";
  const known = rest.every((part) => ["size", "compression", "halving"].includes(part));
  if (!known || (kind === "quick-find" && paths !== "none") || rest.length !== new Set(rest).size) {
    return null;
  }
  if (rest.includes("compression") && rest.includes("halving")) {
    return null;
  }
  return { kind, bySize, paths };
}

export function variantName({ kind, bySize, paths }) {
  const base =
    kind === "quick-find"
      ? bySize
        ? "Quick-find, smaller set relabelled"
        : "Quick-find"
      : bySize
        ? "Weighted quick-union (by size)"
        : "Quick-union";
  return paths === "none" ? base : `${base} with path ${paths}`;
}

export class TeachingUnionFind {
  constructor(count, variant) {
    this.variant = { ...variant };
    this.count = count;
    this.parent = new Int32Array(count);
    this.size = new Int32Array(count).fill(1);
    for (let i = 0; i < count; i += 1) {
      this.parent[i] = i;
    }
    this.cost = 0;
    this.finds = 0;
    this.unions = 0; // union calls, joining or not
    this.groups = count;
  }

  // The root of a's set; with `trace`, { root, path, cost, relinked } where path runs from a to
  // the root as it was before any relinking.
  find(a, trace = false) {
    this.finds += 1;
    const { parent } = this;
    const before = this.cost;
    if (this.variant.kind === "quick-find") {
      const root = parent[a];
      // One look at id[a], no path walked.
      const path = a === root ? [a] : [a, root];
      return trace ? { root, path, cost: 0, relinked: [], direct: true } : root;
    }
    const path = trace ? [a] : null;
    let root = a;
    let steps = 0;
    while (parent[root] !== root) {
      root = parent[root];
      steps += 1;
      path?.push(root);
    }
    this.cost += steps;
    const relinked = trace ? [] : null;
    if (steps > 0 && this.variant.paths === "compression") {
      this.cost += steps;
      for (let at = a; at !== root;) {
        const next = parent[at];
        if (next !== root) relinked?.push(at);
        parent[at] = root;
        at = next;
      }
    } else if (steps > 0 && this.variant.paths === "halving") {
      for (let at = a; parent[at] !== at;) {
        const grand = parent[parent[at]];
        this.cost += 1;
        if (parent[at] !== grand) relinked?.push(at);
        parent[at] = grand;
        at = grand;
      }
    }
    return trace ? { root, path, cost: this.cost - before, relinked } : root;
  }

  // Joins the sets of a and b as the console does: b's root is found first, then a's; a's root
  // stays the root unless union by size finds its set smaller. With `trace`, what happened.
  union(a, b, trace = false) {
    this.unions += 1;
    const findB = this.find(b, trace);
    const findA = this.find(a, trace);
    const rootB = trace ? findB.root : findB;
    const rootA = trace ? findA.root : findA;
    const sizeA = this.size[rootA];
    const sizeB = this.size[rootB];
    if (rootA === rootB) {
      return trace
        ? {
            a,
            b,
            rootA,
            rootB,
            sizeA,
            sizeB,
            joined: false,
            findA,
            findB,
            cost: findA.cost + findB.cost,
          }
        : rootA;
    }
    let over = rootA;
    let under = rootB;
    let why = "the second term's root goes under the first's: sizes are not compared";
    if (this.variant.bySize) {
      if (sizeA < sizeB) {
        over = rootB;
        under = rootA;
        why = `the smaller set (${sizeA} < ${sizeB}) goes under the larger`;
      } else if (sizeA > sizeB) {
        why = `the smaller set (${sizeB} < ${sizeA}) goes under the larger`;
      } else {
        why = `equal sizes (${sizeA}): the tie rule puts the second term's root under the first's`;
      }
    }
    let relabelled;
    const before = this.cost;
    if (this.variant.kind === "quick-find") {
      // Every entry is compared with the id that goes; those equal to it take the other.
      const { parent } = this;
      relabelled = 0;
      for (let i = 0; i < this.count; i += 1) {
        if (parent[i] === under) {
          parent[i] = over;
          relabelled += 1;
        }
      }
      this.cost += this.count;
    } else {
      this.parent[under] = over;
    }
    this.size[over] += this.size[under];
    this.size[under] = 0;
    this.groups -= 1;
    if (!trace) {
      return over;
    }
    const cost = findA.cost + findB.cost + this.cost - before;
    return {
      a,
      b,
      rootA,
      rootB,
      sizeA,
      sizeB,
      joined: true,
      over,
      under,
      why,
      relabelled,
      compared: relabelled === undefined ? undefined : this.count,
      findA,
      findB,
      cost,
    };
  }

  // The root without counting or relinking, for the page's own looks.
  rootOf(a) {
    let at = a;
    while (this.parent[at] !== at) at = this.parent[at];
    return at;
  }

  // The most parent steps from any element to its root, in linear time.
  height() {
    const depth = new Int32Array(this.count).fill(-1);
    const stack = [];
    let most = 0;
    for (let i = 0; i < this.count; i += 1) {
      let at = i;
      while (depth[at] < 0 && this.parent[at] !== at) {
        stack.push(at);
        at = this.parent[at];
      }
      if (depth[at] < 0) depth[at] = 0;
      let d = depth[at];
      while (stack.length > 0) {
        d += 1;
        depth[stack.pop()] = d;
      }
      most = Math.max(most, depth[i]);
    }
    return most;
  }

  largest() {
    let most = 0;
    for (let i = 0; i < this.count; i += 1) {
      if (this.parent[i] === i) most = Math.max(most, this.size[i]);
    }
    return most;
  }
}

// A grid of side n driven as the console drives its UnionFind: built with the top row joined to
// the virtual top T (element n*n) and the bottom row to the virtual bottom B (n*n + 1); each
// opening joins the cell to its open neighbours above, below, left and right, in that order,
// as union(neighbour, cell); after each opening it asks whether T and B are joined.
// With `log`, every operation is kept in `log`, each entry with `at`, the opening it belongs
// to (0 for the building, 1 for the first opening).
export class TeachingGrid {
  constructor(n, variant, { log = true } = {}) {
    this.n = n;
    this.top = n * n;
    this.bottom = n * n + 1;
    this.uf = new TeachingUnionFind(n * n + 2, variant);
    this.isOpen = new Uint8Array(n * n);
    this.openings = 0;
    this.operations = 0; // unions and connected questions
    this.percolates = n === 1; // T and B share the one cell's set before it opens
    this.log = log ? [] : null;
    this.at = 0;
    for (let c = 0; c < n; c += 1) this.join(this.top, c);
    for (let c = 0; c < n; c += 1) this.join(this.bottom, (n - 1) * n + c);
    // Looked at without a find, which would count and relink: the console asks only after
    // an opening.
    this.percolates = this.uf.rootOf(this.top) === this.uf.rootOf(this.bottom);
  }

  join(a, b) {
    this.operations += 1;
    const entry = this.uf.union(a, b, this.log !== null);
    if (this.log) {
      const { findA, findB } = entry;
      this.logFind(b, findB);
      this.logFind(a, findA);
      delete entry.findA;
      delete entry.findB;
      this.log.push({ at: this.at, op: "union", ...entry });
    }
  }

  logFind(of, { path, cost, relinked, direct }) {
    this.log.push({ at: this.at, op: "find", of, path, cost, relinked, direct: direct === true });
  }

  // Opens a closed cell; whether it was closed.
  open(cell) {
    const { n } = this;
    if (cell < 0 || cell >= n * n || this.isOpen[cell]) {
      return false;
    }
    this.isOpen[cell] = 1;
    this.openings += 1;
    this.at = this.openings;
    this.log?.push({ at: this.at, op: "open", cell });
    const row = Math.floor(cell / n);
    const col = cell % n;
    if (row > 0 && this.isOpen[cell - n]) this.join(cell - n, cell);
    if (row < n - 1 && this.isOpen[cell + n]) this.join(cell + n, cell);
    if (col > 0 && this.isOpen[cell - 1]) this.join(cell - 1, cell);
    if (col < n - 1 && this.isOpen[cell + 1]) this.join(cell + 1, cell);
    this.operations += 1;
    const top = this.uf.find(this.top, this.log !== null);
    const bottom = this.uf.find(this.bottom, this.log !== null);
    if (this.log) {
      this.logFind(this.top, top);
      this.logFind(this.bottom, bottom);
      this.percolates = top.root === bottom.root;
      this.log.push({ at: this.at, op: "check", joined: this.percolates });
    } else {
      this.percolates = top === bottom;
    }
    return true;
  }
}

// An element's name: T, B, or its cell as (row, col).
export function elementName(element, n) {
  if (element === n * n) return "T";
  if (element === n * n + 1) return "B";
  return `${element} (${Math.floor(element / n)}, ${element % n})`;
}

// One line a student can check by hand.
export function describeEntry(entry, n) {
  const name = (e) => elementName(e, n);
  const short = (e) => (e === n * n ? "T" : e === n * n + 1 ? "B" : String(e));
  switch (entry.op) {
    case "open": {
      return `open ${name(entry.cell)}`;
    }
    case "find": {
      const root = short(entry.path[entry.path.length - 1]);
      const walk = entry.direct
        ? `id[${short(entry.of)}] is ${root}`
        : entry.path.length === 1
          ? "it is a root"
          : `walks ${entry.path.map(short).join(" → ")}`;
      const relinked =
        entry.relinked.length > 0 ? `; relinks ${entry.relinked.map(short).join(", ")}` : "";
      return `find(${short(entry.of)}): ${walk}${relinked}; cost ${entry.cost}`;
    }
    case "union": {
      const terms = `union(${short(entry.a)}, ${short(entry.b)}): roots ${short(entry.rootA)} (size ${entry.sizeA}) and ${short(entry.rootB)} (size ${entry.sizeB})`;
      if (!entry.joined) {
        return `${terms}: the same root, nothing joined`;
      }
      const relabel =
        entry.relabelled === undefined
          ? ""
          : `; ${entry.relabelled} of the ${entry.compared} entries compared relabelled`;
      return `${terms}: ${short(entry.under)} goes under ${short(entry.over)}, as ${entry.why}${relabel}`;
    }
    case "check": {
      return `connected(T, B): ${entry.joined ? "yes, the grid percolates" : "no"}`;
    }
    default:
      return "";
  }
}

// The elements an entry concerns, to light them.
export function entryElements(entry) {
  switch (entry.op) {
    case "open":
      return [entry.cell];
    case "find":
      return entry.path;
    case "union":
      return [entry.a, entry.b, entry.rootA, entry.rootB];
    default:
      return [];
  }
}

// Replays openings (cell numbers) on a new grid of the variant.
export function replay(n, variant, cells, options) {
  const grid = new TeachingGrid(n, variant, options);
  for (const cell of cells) grid.open(cell);
  return grid;
}
