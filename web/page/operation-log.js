// The operation log's list: the entries of the latest openings, or of one element, each a
// button that selects it.
import { grouped } from "./fields.js";
import { h } from "./dom.js";
import { describeEntry, elementName, entryElements } from "./union-find-variants.js";

const LOG_OPENINGS = 30; // openings whose entries the log lists at once
const MOST_FILTERED = 300; // an element's latest entries

// Fills `list` and the line above it (`heading`) from a grid's log: with selected.element, that
// element's entries; otherwise those of the openings up to `position` (the building too, near
// the start). selected.entry is shown pressed.
export function showLog(list, heading, grid, selected, position) {
  const { log, n } = grid;
  const indices = [];
  if (selected?.element !== undefined) {
    const element = selected.element;
    for (let i = log.length - 1; i >= 0 && indices.length < MOST_FILTERED; i -= 1) {
      if (entryElements(log[i]).includes(element)) indices.push(i);
    }
    indices.reverse();
    const latest = indices.length === MOST_FILTERED ? " (the latest)" : "";
    heading.textContent = `${indices.length} ${indices.length === 1 ? "entry" : "entries"} of ${elementName(element, n)}${latest}:`;
  } else {
    const from = Math.max(0, position - LOG_OPENINGS + 1);
    // The entries are in the order of their openings: the first of `from` by bisection.
    let low = 0;
    let high = log.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (log[middle].at < from) low = middle + 1;
      else high = middle;
    }
    for (let i = low; i < log.length; i += 1) indices.push(i);
    heading.textContent =
      from > 0
        ? `The entries of openings ${grouped(from)} to ${grouped(position)} (Step back for earlier ones):`
        : "The building of the grid (opening 0), then each opening:";
  }
  const items = indices.map((i) => {
    const entry = log[i];
    const text =
      entry.op === "open" ? `${entry.at}. ${describeEntry(entry, n)}` : describeEntry(entry, n);
    return h(
      "li",
      { class: entry.op === "open" ? "log-open" : `log-${entry.op}` },
      h(
        "button",
        {
          type: "button",
          "data-entry": i,
          "aria-pressed": selected?.entry === i ? "true" : "false",
        },
        text,
      ),
    );
  });
  list.replaceChildren(...items);
  // The latest opening in view, unless something is selected.
  if (!selected) list.scrollTop = list.scrollHeight;
}

// An element typed as a number, T or B on a grid of side n: { element } or { error }.
export function readElement(text, n) {
  const upper = text.trim().toUpperCase();
  const element =
    upper === "T" ? n * n : upper === "B" ? n * n + 1 : /^\d+$/.test(upper) ? Number(upper) : NaN;
  if (!(element >= 0 && element < n * n + 2)) {
    return { error: `An element is a number from 0 to ${n * n - 1}, or T or B.` };
  }
  return { element };
}
