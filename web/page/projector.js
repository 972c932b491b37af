// In projector mode the operation log moves beside the grid, under the forest, so that the grid,
// the forest and the log share one 16 : 9 screen as a lecture needs them; it goes back under
// the variants when the mode is left. The teaching panel finds its log by id, not under its own
// root, for that reason.
let home = null; // where the log belongs outside projector mode

export function placeLog(projector) {
  const log = document.querySelector(".log-section");
  const forest = document.getElementById("forest-section");
  if (!log || !forest) {
    return;
  }
  if (home === null) {
    home = { parent: log.parentNode, next: log.nextSibling };
  }
  if (projector) {
    forest.append(log);
  } else if (log.parentNode !== home.parent) {
    home.parent.insertBefore(log, home.next);
  }
}
