// The page's address: its fragment holds what is on screen (the grid's fields and openings, the
// other controls, the explorer's settings, the lesson), so that a copied link opens the page as
// it was. Fields at their defaults are left out, so that older addresses read the same.
import { LATTICES } from "./explorer-panel.js";
import { GRID_LATTICES, isConsoleGrid } from "./lattice-grid.js";

const $ = (id) => document.getElementById(id);

// The grid's settings the page opens with where the address has none.
export const GRID_DEFAULTS = Object.freeze({
  n: 8,
  seed: "592746",
  trial: "0",
  compression: false,
  lattice: "square",
  model: "site",
  boundary: "open",
});

// Sets the fields an address names; what it lacks keeps the page's defaults. A bad value is
// left in its field, to be explained there as if typed. Answers what the fields cannot hold:
// the grid's layer, to be shown once the grid is built, and the explorer's settings, if any.
export function readAddress(saved) {
  if (GRID_LATTICES.includes(saved.get("grid-lattice"))) {
    $("grid-lattice").value = saved.get("grid-lattice");
  }
  $("grid-model").value = saved.get("grid-model") === "bond" ? "bond" : "site";
  $("grid-boundary").value = saved.get("grid-boundary") === "periodic" ? "periodic" : "open";
  for (const [key, id] of [
    ["n", "grid-size"],
    ["seed", "seed"],
    ["trial", "trial"],
    ["speed", "speed"],
    ["fill-p", "fill-p"],
  ]) {
    if (saved.has(key)) {
      $(id).value = saved.get(key);
    }
  }
  $("draw").checked = saved.get("draw") === "1";
  $("grid").classList.toggle("drawing", $("draw").checked);
  $("compression").checked = saved.get("compression") === "1";
  $("projector").checked = saved.get("projector") === "1";
  document.body.classList.toggle("projector", $("projector").checked);
  $("colour-clusters").checked = saved.get("clusters") === "1";
  $("legend").classList.toggle("clusters", $("colour-clusters").checked);
  const explorerKeys = ["sizes", "p", "trials", "explorer-seed", "boundary", "observables"];
  explorerKeys.push("fit-correction", "lattice", "model");
  const explorer = explorerKeys.some((k) => saved.has(k))
    ? {
        size: saved.get("sizes") ?? undefined,
        p: saved.get("p") ?? undefined,
        fitCorrection: saved.get("fit-correction") === "1",
        trials: saved.get("trials") ?? undefined,
        seed: saved.get("explorer-seed") ?? undefined,
        boundary: saved.get("boundary") === "periodic" ? "periodic" : "open",
        observables: saved.get("observables") === "1",
        lattice: LATTICES.includes(saved.get("lattice")) ? saved.get("lattice") : "square",
        model: saved.get("model") === "bond" ? "bond" : "site",
      }
    : null;
  return { layer: Number(saved.get("layer") ?? 0), explorer };
}

// Opens on `grid` the openings an address holds; false if some do not fit it.
export function restoreOpenings(grid, saved) {
  if (!saved.has("k")) {
    return true;
  }
  const k = Number(saved.get("k"));
  const cells = (saved.get("open") ?? "")
    .split(".")
    .filter((text) => text !== "")
    .map((text) => parseInt(text, 36));
  const next = saved.has("next") ? Number(saved.get("next")) : k;
  return grid.restore(Number.isInteger(k) ? k : -1, cells, Number.isInteger(next) ? next : -1);
}

// What is on screen, as the address's fragment: the grid and its settings, whether a fill was
// running or paused, and the teaching panel's and the explorer's own fields.
export function addressText({ grid, settings, paused, task, teaching, explorer }) {
  const values = new URLSearchParams({
    n: String(settings.n),
    seed: settings.seed,
    trial: settings.trial,
  });
  if (settings.compression) values.set("compression", "1");
  if ($("colour-clusters").checked) values.set("clusters", "1");
  if (!isConsoleGrid(settings)) {
    values.set("grid-lattice", settings.lattice);
    values.set("grid-model", settings.model);
    values.set("grid-boundary", settings.boundary);
    if (grid.layers() > 1) values.set("layer", $("layer").value);
    setOpenings(values, grid, false);
  }
  const speed = $("speed");
  if (speed.value !== speed.defaultValue) values.set("speed", speed.value);
  const fillP = $("fill-p");
  if (fillP.value !== fillP.defaultValue) values.set("fill-p", fillP.value);
  if ($("draw").checked) values.set("draw", "1");
  // A running fill is kept as paused where it is: the copy reads Resume.
  if (paused || task?.kind === "fill") values.set("paused", "1");
  if (isConsoleGrid(settings)) setOpenings(values, grid, true);
  teaching?.addToAddress(values);
  if (explorer) {
    const { size, trials, seed, boundary, observables, lattice, model, p, fitCorrection } =
      explorer.settings();
    values.set("sizes", size);
    values.set("trials", trials);
    values.set("explorer-seed", seed);
    if (p.trim() !== "") values.set("p", p);
    if (fitCorrection) values.set("fit-correction", "1");
    if (boundary === "periodic") values.set("boundary", boundary);
    if (observables) values.set("observables", "1");
    if (lattice !== "square") values.set("lattice", lattice);
    if (model !== "site") values.set("model", model);
    // The explorer's results as a run of these fields, which the address runs again.
    if (explorer.shownRunIsWhole()) values.set("run", "1");
  }
  if ($("projector").checked) values.set("projector", "1");
  return values.toString();
}

// The openings as restoreOpenings() reads them: the first k of the order (k), the cells opened
// by hand after them (open, base 36), and how far the order went on past them (next), if not k.
function setOpenings(values, grid, console) {
  const k = grid.prefixLength();
  if (console) {
    const openings = grid.openings();
    if (openings.length === 0) {
      return;
    }
    values.set("k", String(k));
    const extra = Array.from(openings.subarray(k), (cell) => cell.toString(36));
    if (extra.length > 0) values.set("open", extra.join("."));
    if (grid.nextPosition() !== k) values.set("next", String(grid.nextPosition()));
    return;
  }
  if (grid.openSites() > 0) values.set("k", String(k));
  const byHand = grid.handOpenings();
  if (byHand.length > 0) {
    values.set("open", byHand.map((element) => element.toString(36)).join("."));
    if (grid.orderOpened() !== k) values.set("next", String(grid.orderOpened()));
  }
}
