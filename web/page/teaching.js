// The union-find variants beside the page's grid: their forests and counters on the grid's
// openings, Compare (two side by side, a table as the grid fills, the cost-growth curves), the
// operation log linked both ways to the forests and the grid, Step back and Step forward
// through the openings, and lessons. The console's grid and its Compression switch are left as
// they are: the variants follow the same openings with the page's own code.
import { grouped, showReading, wholeNumber } from "./fields.js";
import { GrowthRunner } from "./cost-growth.js";
import { h, toggle } from "./dom.js";
import { Follower, VariantView, fillCompareTable } from "./variant-view.js";
import { readElement, showLog } from "./operation-log.js";
import { LessonPanel } from "./lesson-panel.js";
import {
  PRESETS,
  elementName,
  entryElements,
  parseVariant,
  variantCode,
  variantName,
} from "./union-find-variants.js";

export const MAX_VARIANT_SIDE = 64;
const WORK_MS = 6; // the variants' share of a frame
const DEFAULT_VARIANT = "qu";
const COMPARE_CHOICES = [
  "qf",
  "qu",
  "qu+size",
  "qu+compression",
  "qu+halving",
  "qu+size+compression",
  "qu+size+halving",
];

export class TeachingPanel {
  // page: { module, grid(), settings(), showOpenings(n, cells), restore(k, cells, next),
  //         markCells(cells), changed(), say(text) }
  constructor(root, page) {
    this.root = root;
    this.page = page;
    this.tape = []; // every opening of the grid in order, those after `position` too
    this.position = 0;
    this.tapePrefix = 0; // how many of the tape begin as the random order
    this.ownChange = false;
    this.gridObject = null;
    this.followers = [null, null];
    this.selected = null; // { entry } or { element }
    this.dirty = true;
    this.build();
    this.lessons = new LessonPanel(this.lessonBox, this);
  }

  build() {
    const variant = h(
      "select",
      { id: "variant" },
      h("option", { value: "quick-find" }, "Quick-find"),
      h("option", { value: "quick-union", selected: true }, "Quick-union"),
      h("option", { value: "weighted" }, "Weighted quick-union (by size)"),
    );
    const compareWith = h("select", { id: "compare-with" });
    for (const code of COMPARE_CHOICES) {
      compareWith.append(
        h("option", { value: code, selected: code === "qu+size" }, variantName(parseVariant(code))),
      );
    }
    // Not a live region: it changes every frame of a fill; a step says where it went instead.
    this.position_ = h("span", { id: "log-position", class: "hint" });
    this.note = h("p", { id: "teaching-note", class: "hint", "aria-live": "polite" });
    this.sizeNote = h("p", { id: "teaching-size-note", class: "hint" });
    this.views = [
      h("div", { class: "variant-view" }),
      h("div", { class: "variant-view", hidden: true }),
    ];
    this.variantViews = this.views.map(
      (box, k) =>
        new VariantView(box, k === 0 ? "A" : "B", (element) => this.selectElement(element)),
    );
    this.compareTable = h("table", { id: "compare-table", class: "compare-table" });
    this.growthBox = h("div", { id: "cost-growth-plot", class: "cost-growth-plot" });
    this.growthStatus = h("span", {
      id: "cost-growth-status",
      class: "hint",
      "aria-live": "polite",
    });
    this.compareBox = h(
      "div",
      { id: "compare-results", class: "compare-results", hidden: true },
      this.compareTable,
      h(
        "p",
        {},
        h("button", { id: "cost-growth", type: "button" }, "Cost growth"),
        " ",
        this.growthStatus,
      ),
      this.growthBox,
    );
    this.growth = new GrowthRunner(this.growthBox, this.growthStatus);
    this.logFilter = h("span", { id: "log-filter", class: "hint" });
    this.log = h("ol", {
      id: "operation-log",
      class: "operation-log",
      "aria-label": "Operation log",
    });
    this.elementField = h("input", {
      id: "log-element",
      size: 8,
      "aria-describedby": "log-element-error",
    });
    this.lessonBox = h("section", { class: "lessons", "aria-labelledby": "lessons-heading" });
    this.root.append(
      h("h2", { id: "teaching-heading" }, "Union-find variants"),
      h(
        "p",
        { class: "hint" },
        "The page's own teaching code follows the grid's openings with the variant chosen: its forest (up to 8 × 8), its counters (up to 64 × 64) and every find and union in the log. The grid and its figures above stay the console's.",
      ),
      h(
        "form",
        { id: "variant-controls", class: "controls", novalidate: true },
        h("div", { class: "field" }, h("label", { for: "variant" }, "Union-find"), variant),
        toggle("by-size", "Union by size"),
        toggle("path-compression", "Path compression"),
        toggle("path-halving", "Path halving"),
        toggle("compare", "Compare"),
        h(
          "div",
          { class: "field" },
          h("label", { for: "compare-with" }, "Compare with"),
          compareWith,
        ),
        h(
          "div",
          { class: "buttons" },
          h("button", { id: "step-back", type: "button" }, "Step back"),
          h("button", { id: "step-forward", type: "button" }, "Step forward"),
          this.position_,
        ),
        h(
          "div",
          { class: "field" },
          h("label", { for: "go-to-opening" }, "Go to opening"),
          h("input", {
            id: "go-to-opening",
            inputmode: "numeric",
            size: 8,
            "aria-describedby": "go-to-opening-error",
          }),
          h("span", { id: "go-to-opening-error", class: "error", "aria-live": "polite" }),
        ),
      ),
      this.note,
      this.sizeNote,
      this.lessonBox,
      h("div", { class: "variants" }, ...this.views),
      this.compareBox,
      h(
        "details",
        { class: "definitions" },
        h("summary", {}, "What the variants' figures mean"),
        h(
          "dl",
          {},
          h("dt", {}, "Finds, Unions"),
          h(
            "dd",
            {},
            "As the console calls them: building the grid joins each top-row cell to T and each bottom-row cell to B; an opening calls union(neighbour, cell) for its open neighbours above, below, left and right, then asks connected(T, B), two finds. A union finds its second term's root first, then its first term's.",
          ),
          h("dt", {}, "Cost"),
          h(
            "dd",
            {},
            "The console's compareCount, made general: a find adds the parent steps from its element to the root (quick-find's find walks none); path compression adds the path's elements again, the one already under the root too; path halving adds one for each element it relinks to its grandparent; quick-find's union adds every entry it compares, all of them. Quick-union alone, and union by size with path compression, count as the console does without and with Compression.",
          ),
          h("dt", {}, "Which root goes under which"),
          h(
            "dd",
            {},
            "The first term's root stays the root, unless union by size finds its set smaller; on equal sizes (the tie rule) the first term's stays. Quick-find relabels the second term's set with the first's id (by size, the smaller set).",
          ),
          h("dt", {}, "Tree height, Largest tree"),
          h(
            "dd",
            {},
            "The most parent steps from any element to its root; the most elements in one set, T and B and closed cells included.",
          ),
        ),
      ),
      h(
        "section",
        { class: "log-section", "aria-labelledby": "log-heading" },
        h("h3", { id: "log-heading" }, "Operation log"),
        h(
          "p",
          { class: "hint" },
          "Every find with the path it walked, every union with its two roots, their sizes and which goes under which. Select an entry to light its nodes and cells; click a node, Shift-click a cell (Shift+Enter on the focus cell) or name an element for its entries.",
        ),
        h(
          "div",
          { class: "field" },
          h("label", { for: "log-element" }, "Entries of"),
          this.elementField,
          h("button", { id: "log-all", type: "button" }, "All entries"),
          h("span", { id: "log-element-error", class: "error", "aria-live": "polite" }),
        ),
        this.logFilter,
        this.log,
      ),
    );
    const $ = (id) => this.root.querySelector(`#${id}`);
    this.controls = {
      variant,
      bySize: $("by-size"),
      compression: $("path-compression"),
      halving: $("path-halving"),
      compare: $("compare"),
      compareWith,
    };
    variant.addEventListener("change", () => {
      const preset = PRESETS[variant.value];
      this.setVariant({
        ...preset,
        paths: preset.kind === "quick-find" ? "none" : this.variant().paths,
      });
    });
    this.controls.bySize.addEventListener("change", () => this.setVariant(this.variant()));
    this.controls.compression.addEventListener("change", (event) => {
      if (event.target.checked) this.controls.halving.checked = false;
      this.setVariant(this.variant());
    });
    this.controls.halving.addEventListener("change", (event) => {
      if (event.target.checked) this.controls.compression.checked = false;
      this.setVariant(this.variant());
    });
    this.controls.compare.addEventListener("change", () => this.setCompare());
    compareWith.addEventListener("change", () => this.setCompare());
    $("step-back").addEventListener("click", () => this.stepBack());
    $("step-forward").addEventListener("click", () => this.stepForward());
    const goField = $("go-to-opening");
    goField.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        event.preventDefault();
        this.goToTyped(goField);
      }
    });
    $("cost-growth").addEventListener("click", () => {
      const { seed, trial } = this.page.settings();
      this.growth.start(this.variants(), this.page.module, seed, trial);
      this.page.changed();
    });
    $("log-all").addEventListener("click", () => this.select(null));
    this.elementField.addEventListener("change", () => this.readElement());
    this.log.addEventListener("click", (event) => {
      const item = event.target.closest?.("button[data-entry]");
      if (item) this.select({ entry: Number(item.dataset.entry) });
    });
    this.setVariant(this.variant(), false);
  }

  // The variant the controls show.
  variant() {
    const { variant, bySize, compression, halving } = this.controls;
    const kind = PRESETS[variant.value].kind;
    return {
      kind,
      bySize: bySize.checked,
      paths:
        kind === "quick-find"
          ? "none"
          : compression.checked
            ? "compression"
            : halving.checked
              ? "halving"
              : "none",
    };
  }

  setVariant(v, rebuild = true) {
    const { variant, bySize, compression, halving } = this.controls;
    variant.value = v.kind === "quick-find" ? "quick-find" : v.bySize ? "weighted" : "quick-union";
    bySize.checked = v.bySize;
    compression.checked = v.paths === "compression";
    halving.checked = v.paths === "halving";
    compression.disabled = halving.disabled = v.kind === "quick-find";
    if (rebuild) {
      this.followers[0] = null;
      this.select(null);
    }
  }

  setCompare(on = this.controls.compare.checked, code = this.controls.compareWith.value) {
    this.controls.compare.checked = on;
    this.controls.compareWith.value = code;
    this.views[1].hidden = !on;
    this.compareBox.hidden = !on;
    this.followers[1] = null;
    this.growth.clear();
    this.refresh();
  }

  variants() {
    const list = [this.variant()];
    if (this.controls.compare.checked) list.push(parseVariant(this.controls.compareWith.value));
    return list;
  }

  refresh() {
    this.dirty = true;
    this.page.changed();
  }

  // The tape brought up to the grid's openings: those the grid gained that the tape does not
  // hold next replace its rest; a grid that lost openings (the slider, an address) is the tape,
  // unless Step back made it so.
  sync() {
    const grid = this.page.grid();
    const openings = grid.openings();
    const length = openings.length;
    if (grid !== this.gridObject) {
      this.gridObject = grid;
      this.tape = Array.from(openings);
      this.position = length;
      this.tapePrefix = grid.prefixLength();
      this.followers = [null, null];
      this.select(null);
      this.dirty = true;
      return;
    }
    if (length === this.position) {
      this.ownChange = false;
      return;
    }
    if (length < this.position && !this.ownChange) {
      this.tape = Array.from(openings);
      this.tapePrefix = grid.prefixLength();
    } else if (length > this.position) {
      // Both begin with the random order up to their prefixes; after that, cells opened by
      // hand may have been replaced (a slider move) and are compared too.
      const from = Math.min(this.position, this.tapePrefix, grid.prefixLength());
      for (let i = from; i < length; i += 1) {
        if (this.tape[i] !== openings[i]) {
          // From here the grid's openings are the tape: a fill adds to its end in place,
          // rather than copying a million cells a frame.
          if (i < this.tape.length) this.tapePrefix = Math.min(this.tapePrefix, i);
          this.tape.length = i;
          for (let j = i; j < length; j += 1) this.tape.push(openings[j]);
          break;
        }
      }
      this.tapePrefix = Math.max(this.tapePrefix, grid.prefixLength());
    }
    this.ownChange = false;
    this.position = length;
    this.dirty = true;
  }

  stepBack() {
    this.sync();
    if (this.position === 0) {
      this.note.textContent = "This is the first state: no opening to step back over.";
      return;
    }
    this.goTo(this.position - 1);
  }

  stepForward() {
    this.sync();
    if (this.position >= this.tape.length) {
      this.note.textContent = "This is the last opening: nothing to step forward to.";
      return;
    }
    this.goTo(this.position + 1);
  }

  goToTyped(goField) {
    this.sync();
    const reading = wholeNumber(goField.value, 0, this.tape.length, "The opening");
    if (!showReading(goField, reading)) {
      return;
    }
    if (reading.value !== this.position) this.goTo(reading.value);
  }

  // The grid as it was after the first `j` openings of the tape, the later ones kept.
  goTo(j) {
    const target = Math.max(0, Math.min(j, this.tape.length));
    if (target > this.position) {
      // Along the random order the grid takes a longer prefix in one call (what follows it
      // catches up in slices); cells opened by hand are opened one by one.
      let from = this.position;
      if (from < this.tapePrefix) {
        from = Math.min(target, this.tapePrefix);
        this.page.restore(from, [], from);
      }
      const grid = this.page.grid();
      for (let i = from; i < target; i += 1) {
        const cell = this.tape[i];
        grid.open(Math.floor(cell / grid.size()), cell % grid.size());
      }
    } else {
      const k = Math.min(target, this.tapePrefix);
      this.ownChange = true;
      this.page.restore(k, this.tape.slice(k, target), k);
    }
    this.position = target;
    this.note.textContent = `At opening ${grouped(target)} of ${grouped(this.tape.length)}.`;
    this.select(null);
    this.dirty = true;
    this.page.changed();
  }

  // The variants brought up to the openings within the time given; whether they are.
  work(ms) {
    this.sync();
    const n = this.page.settings().n;
    if (n > MAX_VARIANT_SIDE) return true;
    const deadline = performance.now() + ms;
    let done = true;
    this.variants().forEach((variant, k) => {
      let follower = this.followers[k];
      const applied = follower?.applied;
      const stale =
        !follower ||
        follower.grid.n !== n ||
        variantCode(follower.grid.uf.variant) !== variantCode(variant) ||
        applied.length > this.position ||
        (applied.length > 0 && applied[applied.length - 1] !== this.tape[applied.length - 1]);
      if (stale) {
        follower = this.followers[k] = new Follower(n, variant);
        this.dirty = true;
      }
      if (follower.applied.length < this.position) {
        this.dirty = true;
        done = follower.follow(this.tape, this.position, deadline) && done;
      }
    });
    return done;
  }

  // Each frame, after the page's own work and drawing: the variants get a slice, and what
  // changed is shown.
  update() {
    const began = performance.now();
    const done = this.work(WORK_MS);
    const growing = this.growth.running && this.growth.run(began + WORK_MS);
    if (this.dirty) {
      this.dirty = !done;
      this.render(done);
    }
    return done && !growing;
  }

  render(done) {
    const n = this.page.settings().n;
    const behind = n <= MAX_VARIANT_SIDE && !done;
    this.position_.textContent = `Opening ${grouped(this.position)} of ${grouped(this.tape.length)}${behind ? " (following…)" : ""}`;
    this.root.querySelector("#step-back").disabled = this.position === 0;
    this.root.querySelector("#step-forward").disabled = this.position >= this.tape.length;
    if (n > MAX_VARIANT_SIDE) {
      const text = `The variants follow grids up to ${MAX_VARIANT_SIDE} × ${MAX_VARIANT_SIDE}; this one is ${n} × ${n}. Step back and Step forward still go through its openings.`;
      if (this.sizeNote.textContent !== text) this.sizeNote.textContent = text;
      this.variantViews.forEach((view, k) =>
        view.show(null, this.variants()[k] ?? this.variant(), n),
      );
      this.log.replaceChildren();
      this.compareTable.replaceChildren();
      return;
    }
    this.sizeNote.textContent = "";
    const isOpen = (i) => {
      const grid = this.followers[0]?.grid;
      return grid ? grid.isOpen[i] === 1 : false;
    };
    this.variants().forEach((variant, k) => {
      this.variantViews[k].show(done ? this.followers[k]?.grid : null, variant, n, isOpen);
    });
    if (done) {
      this.renderLog();
      if (this.controls.compare.checked && this.followers[0] && this.followers[1]) {
        fillCompareTable(this.compareTable, this.variants().map(variantName), this.followers);
      }
      this.lightSelection();
    }
  }

  renderLog() {
    const grid = this.followers[0]?.grid;
    if (grid) showLog(this.log, this.logFilter, grid, this.selected, this.position);
  }

  // What the log shows and the forests and grid light: an entry ({ entry }), an element's
  // entries ({ element }) or nothing.
  select(selection) {
    this.selected = selection;
    document.getElementById("log-element-error").textContent = "";
    if (!selection) {
      this.elementField.value = "";
      if (this.markedKey) {
        this.markedKey = "";
        this.page.markCells(null);
      }
    }
    this.refresh();
  }

  selectElement(element) {
    const grid = this.followers[0]?.grid;
    if (!grid) return;
    this.elementField.value = elementName(element, grid.n).split(" ")[0];
    this.select({ element });
  }

  // From the page's grid: a cell selected with Shift.
  selectCell(cell) {
    if (this.page.settings().n <= MAX_VARIANT_SIDE) {
      this.selectElement(cell.row * this.page.settings().n + cell.col);
      document.querySelector(".log-section").scrollIntoView?.({ block: "nearest" });
    }
  }

  readElement() {
    const grid = this.followers[0]?.grid;
    const text = this.elementField.value;
    if (!grid || text.trim() === "") {
      this.select(null);
      return;
    }
    const reading = readElement(text, grid.n);
    if (reading.error) {
      document.getElementById("log-element-error").textContent = reading.error;
      return;
    }
    this.select({ element: reading.element });
  }

  lightSelection() {
    const grid = this.followers[0]?.grid;
    let elements = [];
    if (this.selected?.entry !== undefined && grid) {
      elements = entryElements(grid.log[this.selected.entry] ?? {});
    } else if (this.selected?.element !== undefined) {
      elements = [this.selected.element];
    }
    for (const view of this.variantViews) view.light(elements);
    const n = this.page.settings().n;
    const cells = elements.filter((e) => e < n * n);
    // Only a change asks for a frame: another settled frame would redraw the console's forest
    // and lose its marks of the last change.
    const key = cells.join(",");
    if (key !== this.markedKey) {
      this.markedKey = key;
      this.page.markCells(cells.length > 0 ? cells : null);
    }
  }

  // The address's part: the variant, the comparison, the log position and the lesson step.
  addToAddress(values) {
    const code = variantCode(this.variant());
    if (code !== DEFAULT_VARIANT) values.set("uf", code);
    if (this.controls.compare.checked) values.set("compare", this.controls.compareWith.value);
    if (this.position < this.tape.length) {
      // What lies ahead as the address keeps the openings: how far it follows the random
      // order (ahead-k), then the cells opened by hand, so that it stays short.
      values.set("at", String(this.position));
      const from = Math.max(this.position, this.tapePrefix);
      if (this.tapePrefix > this.position) values.set("ahead-k", String(this.tapePrefix));
      const cells = this.tape.slice(from).map((cell) => cell.toString(36));
      if (cells.length > 0) values.set("ahead", cells.join("."));
    }
    this.lessons.addToAddress(values);
  }

  fromAddress(saved) {
    const variant = parseVariant(saved.get("uf") ?? DEFAULT_VARIANT);
    if (variant) this.setVariant(variant, false);
    const compare = parseVariant(saved.get("compare"));
    if (compare) this.setCompare(true, variantCode(compare));
    if (this.lessons.fromAddress(saved)) return;
    if (saved.has("ahead") || saved.has("ahead-k")) {
      this.sync();
      const grid = this.page.grid();
      const cells = grid.size() * grid.size();
      let order = [];
      const k = Number(saved.get("ahead-k"));
      if (
        Number.isInteger(k) &&
        k > this.position &&
        k <= cells &&
        this.position <= this.tapePrefix
      ) {
        // The order's cells from here to k, read from a grid of the same seed and trial.
        const { n, seed, trial } = this.page.settings();
        const reader = new this.page.module.PageGrid(n, false, seed, trial);
        reader.showPrefix(k);
        order = Array.from(reader.openings().subarray(this.position, k));
        reader.delete();
        this.tapePrefix = k;
      }
      const ahead = (saved.get("ahead") ?? "")
        .split(".")
        .filter((text) => text !== "")
        .map((text) => parseInt(text, 36))
        .filter((cell) => cell >= 0 && cell < cells);
      this.tape = [...this.tape.slice(0, this.position), ...order, ...ahead];
    }
  }

  // The page's state for a lesson step, and back.
  // The forests mark what changed from the step before when its variants were the same.
  applyStep(step) {
    const same =
      variantCode(this.variant()) === step.variant &&
      this.controls.compare.checked === Boolean(step.compare) &&
      (!step.compare || this.controls.compareWith.value === step.compare);
    if (!same) for (const view of this.variantViews) view.lastParents = null;
    this.setVariant(parseVariant(step.variant), true);
    this.setCompare(Boolean(step.compare), step.compare || this.controls.compareWith.value);
    this.page.showOpenings(step.n, step.cells, step.compression);
    this.sync();
  }

  currentStep() {
    this.sync();
    return {
      n: this.page.settings().n,
      variant: variantCode(this.variant()),
      compare: this.controls.compare.checked ? this.controls.compareWith.value : "",
      cells: this.tape.slice(0, this.position),
      compression: this.page.settings().compression,
    };
  }
}
