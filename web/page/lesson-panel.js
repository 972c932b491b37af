// Lessons in the page: the player (a lesson, Back and Next, the step's note) and the writer
// (each step the page's state with a note, shared as a link).
import { BUILT_IN, checkLesson, encodeLesson, readLesson } from "./lessons.js";
import { variantName, parseVariant } from "./union-find-variants.js";
import { h } from "./dom.js";

const WRITTEN = "written";

export class LessonPanel {
  // teaching: applyStep(step), currentStep(), refresh()
  constructor(box, teaching) {
    this.box = box;
    this.teaching = teaching;
    this.lesson = null;
    this.step = 0;
    this.written = null; // the lesson from a link or the writer
    this.draft = [];
    this.choice = h("select", { id: "lesson" }, h("option", { value: "" }, "None"));
    for (const [name, lesson] of Object.entries(BUILT_IN)) {
      this.choice.append(h("option", { value: name }, lesson.title));
    }
    this.writtenOption = h("option", { value: WRITTEN, hidden: true }, "The link's lesson");
    this.choice.append(this.writtenOption);
    this.back = h("button", { id: "lesson-back", type: "button", disabled: true }, "Back");
    this.next = h("button", { id: "lesson-next", type: "button", disabled: true }, "Next");
    this.where = h("span", { id: "lesson-where", class: "hint" });
    this.note = h("p", { id: "lesson-note", class: "lesson-note", "aria-live": "polite" });
    this.error = h("span", { id: "lesson-error", class: "error", "aria-live": "polite" });
    this.title = h("input", { id: "lesson-title", size: 30, value: "My lesson" });
    this.stepNote = h("textarea", { id: "step-note", rows: 3, cols: 50 });
    this.steps = h("ol", { id: "lesson-steps", class: "lesson-steps" });
    this.link = h("input", { id: "lesson-link", readonly: true, size: 50 });
    this.writerStatus = h("span", {
      id: "lesson-writer-status",
      class: "hint",
      "aria-live": "polite",
    });
    box.append(
      h("h3", { id: "lessons-heading" }, "Lessons"),
      h(
        "div",
        { class: "controls" },
        h("div", { class: "field" }, h("label", { for: "lesson" }, "Lesson"), this.choice),
        h("div", { class: "buttons" }, this.back, this.next, this.where),
        this.error,
      ),
      this.note,
      h(
        "details",
        { class: "lesson-writer" },
        h("summary", {}, "Write a lesson"),
        h(
          "p",
          { class: "hint" },
          "Set the grid, its openings and the variants as the step should show them, write its note, and add it; the link plays the steps in order.",
        ),
        h("div", { class: "field" }, h("label", { for: "lesson-title" }, "Title"), this.title),
        h(
          "div",
          { class: "field" },
          h("label", { for: "step-note" }, "Note for this step"),
          this.stepNote,
        ),
        h(
          "div",
          { class: "buttons" },
          h("button", { id: "add-step", type: "button" }, "Add this state as a step"),
          h("button", { id: "share-lesson", type: "button" }, "Copy lesson link"),
          this.writerStatus,
        ),
        this.steps,
        h("div", { class: "field" }, h("label", { for: "lesson-link" }, "Lesson link"), this.link),
      ),
    );
    this.choice.addEventListener("change", () => this.choose(this.choice.value));
    this.back.addEventListener("click", () => this.play(this.step - 1));
    this.next.addEventListener("click", () => this.play(this.step + 1));
    box.querySelector("#add-step").addEventListener("click", () => this.addStep());
    box.querySelector("#share-lesson").addEventListener("click", () => this.share());
    this.steps.addEventListener("click", (event) => {
      const remove = event.target.closest?.("button[data-remove]");
      if (remove) {
        this.draft.splice(Number(remove.dataset.remove), 1);
        this.showDraft();
      }
    });
  }

  choose(value, step = 0) {
    this.error.textContent = "";
    if (value === "") {
      this.lesson = null;
      this.show();
      this.teaching.refresh();
      return;
    }
    this.lesson = value === WRITTEN ? this.written : readLesson(value);
    this.name = value;
    this.play(step);
  }

  play(index) {
    if (!this.lesson) return;
    this.step = Math.max(0, Math.min(index, this.lesson.steps.length - 1));
    this.teaching.applyStep(this.lesson.steps[this.step]);
    this.show();
    this.teaching.refresh();
  }

  show() {
    const { lesson } = this;
    this.back.disabled = !lesson || this.step === 0;
    this.next.disabled = !lesson || this.step >= lesson.steps.length - 1;
    this.where.textContent = lesson ? `Step ${this.step + 1} of ${lesson.steps.length}` : "";
    this.note.textContent = lesson ? lesson.steps[this.step].note : "";
  }

  addToAddress(values) {
    if (!this.lesson) return;
    values.set("lesson", this.name === WRITTEN ? `~${encodeLesson(this.written)}` : this.name);
    values.set("lesson-step", String(this.step + 1));
  }

  // Whether the address had a lesson. A lesson's own link (without a grid) sets the grid to
  // its step; a page's address keeps its grid as it was, the lesson only at its step.
  fromAddress(saved) {
    if (!saved.has("lesson")) return false;
    const lesson = readLesson(saved.get("lesson"));
    if (lesson.error) {
      this.error.textContent = lesson.error;
      return false;
    }
    const step = Math.max(1, Number.parseInt(saved.get("lesson-step") ?? "1", 10) || 1) - 1;
    const name = saved.get("lesson").startsWith("~") ? WRITTEN : saved.get("lesson");
    if (name === WRITTEN) {
      this.written = lesson;
      this.writtenOption.hidden = false;
      this.writtenOption.textContent = lesson.title;
    }
    this.choice.value = name;
    if (!saved.has("n")) {
      this.choose(name, step);
      return true;
    }
    this.lesson = lesson;
    this.name = name;
    this.step = Math.min(step, lesson.steps.length - 1);
    this.show();
    return false;
  }

  addStep() {
    const step = { ...this.teaching.currentStep(), note: this.stepNote.value.trim() };
    const checked = checkLesson({ steps: [...this.draft, step] });
    if (checked.error) {
      this.writerStatus.textContent = checked.error;
      return;
    }
    this.draft.push(step);
    this.stepNote.value = "";
    this.writerStatus.textContent = `Step ${this.draft.length} added.`;
    this.showDraft();
  }

  showDraft() {
    this.steps.replaceChildren(
      ...this.draft.map((step, k) =>
        h(
          "li",
          {},
          `${step.n} × ${step.n}, ${variantName(parseVariant(step.variant))}${step.compare ? ` against ${variantName(parseVariant(step.compare))}` : ""}, ${step.cells.length} open${step.compression ? ", Compression on" : ""}: ${step.note || "(no note)"} `,
          h(
            "button",
            { type: "button", "data-remove": k, "aria-label": `Remove step ${k + 1}` },
            "Remove",
          ),
        ),
      ),
    );
  }

  async share() {
    const lesson = checkLesson({ title: this.title.value.trim() || "A lesson", steps: this.draft });
    if (lesson.error) {
      this.writerStatus.textContent = lesson.error;
      return;
    }
    this.written = lesson;
    this.writtenOption.hidden = false;
    this.writtenOption.textContent = lesson.title;
    const address = `${window.location.origin}${window.location.pathname}#lesson=~${encodeLesson(lesson)}&lesson-step=1`;
    this.link.value = address;
    this.choice.value = WRITTEN;
    this.choose(WRITTEN);
    try {
      await navigator.clipboard.writeText(address);
      this.writerStatus.textContent = "Lesson link copied; it is also in the field below.";
    } catch {
      this.writerStatus.textContent =
        "The browser did not allow copying: the link is in the field below.";
    }
  }
}
