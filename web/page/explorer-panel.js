// The explorer panel: reads its fields, runs the trials in a worker and shows the figures.
import { seed, showReading, wholeNumber } from "./fields.js";

const MAX_SIZE = 2048;
const MAX_TRIALS = 1000000;

export class ExplorerPanel {
  constructor(elements) {
    this.elements = elements;
    this.worker = null;
    this.progress = 0;
    elements.form.addEventListener("submit", (event) => {
      event.preventDefault();
      this.start();
    });
    elements.cancel.addEventListener("click", () => this.cancel());
  }

  read() {
    const { size, trials, seedField } = this.elements;
    const readings = [
      [size, wholeNumber(size.value, 1, MAX_SIZE, "Explorer size")],
      [trials, wholeNumber(trials.value, 1, MAX_TRIALS, "Trials")],
      [seedField, seed(seedField.value, "Explorer seed")],
    ];
    let ok = true;
    for (const [field, reading] of readings) {
      ok = showReading(field, reading) && ok;
    }
    return ok
      ? { n: readings[0][1].value, trials: readings[1][1].value, seed: readings[2][1].value }
      : null;
  }

  start() {
    const settings = this.read();
    if (!settings || this.worker) {
      return;
    }
    const { elements } = this;
    this.worker = new Worker(new URL("./explorer-worker.js", import.meta.url), { type: "module" });
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.finish(`The explorer stopped: ${event.message || "the worker failed"}.`);
    };
    this.progress = 0;
    elements.progress.max = settings.trials;
    elements.progress.value = 0;
    for (const output of [elements.mean, elements.stddev, elements.ci95, elements.rate]) {
      output.textContent = "";
    }
    elements.curve.replaceChildren();
    elements.curveRows.replaceChildren();
    elements.status.textContent = `Running ${settings.trials} trials of ${settings.n} × ${settings.n}…`;
    elements.run.disabled = true;
    elements.cancel.disabled = false;
    this.worker.postMessage(settings);
  }

  receive(message) {
    const { elements } = this;
    if (message.type === "progress") {
      this.progress = message.done;
      elements.progress.value = message.done;
      elements.status.textContent = `${message.done} of ${message.trials} trials done…`;
    } else if (message.type === "done") {
      const { summary } = message;
      const notAvailable = "not available (one trial)";
      elements.mean.textContent = summary.mean;
      elements.stddev.textContent = summary.stddev || notAvailable;
      elements.ci95.textContent = summary.ci95 || notAvailable;
      elements.rate.textContent = summary.rate;
      // The plot is the library's own SVG, the same as percolation-stats --plot writes.
      const plot = new DOMParser().parseFromString(message.svg, "image/svg+xml").documentElement;
      plot.setAttribute("role", "img");
      plot.setAttribute("aria-label", "Spanning probability R(p) with the threshold marked");
      elements.curve.replaceChildren(document.importNode(plot, true));
      elements.curveRows.replaceChildren(
        ...message.curve.map(([p, r]) => {
          const row = document.createElement("tr");
          for (const text of [p, r]) {
            row.insertCell().textContent = text;
          }
          return row;
        }),
      );
      this.finish(`${message.trials} trials done.`);
    } else if (message.type === "error") {
      this.finish(`The explorer stopped: ${message.message}.`);
    }
  }

  cancel() {
    if (this.worker) {
      this.finish(`Cancelled after ${this.progress} trials.`);
    }
  }

  finish(text) {
    this.worker?.terminate();
    this.worker = null;
    this.elements.status.textContent = text;
    this.elements.run.disabled = false;
    this.elements.cancel.disabled = true;
  }
}
