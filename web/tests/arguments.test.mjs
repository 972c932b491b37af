// One table of bad and edge values (tests/arguments/table.json) through the three front ends:
// percolation-stats, Python's study() and the page's StudyRun must take or refuse each alike, in
// the same words.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { loadModule, nativeFolder } from "./support.mjs";

const table = JSON.parse(
  readFileSync(new URL("../../tests/arguments/table.json", import.meta.url), "utf8"),
);
const python =
  process.env.PERCOLATION_PYTHON ??
  (existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3");

// The "must be ..., not ..." part of a refusal, quotes aside (Python quotes its names, the
// command the value as typed).
function answer(message) {
  const at = message.indexOf(" must be ");
  return at < 0 ? message : message.slice(at + " must be ".length).replace(/'([^'\s]*)'/g, "$1");
}

function expected(refused, form) {
  if (refused === null || typeof refused === "string") {
    return refused;
  }
  return refused[form] ?? refused.numbers;
}

function settingsOf(set) {
  return { n: 8, trials: 10, lattice: "square", model: "site", boundary: "open", ...set };
}

function commandAnswer(set) {
  const s = settingsOf(set);
  const args = [String(s.n), String(s.trials), "--threads", String(s.threads ?? 1)];
  for (const name of ["seed", "lattice", "model", "boundary"]) {
    args.push(`--${name}`, String(s[name] ?? 0));
  }
  if (s.points !== undefined) {
    args.push("--curve", "--points", String(s.points));
  }
  if (s.p !== undefined) {
    args.push("--curve", "--p", s.p.join(","));
  }
  const run = spawnSync(join(nativeFolder, "percolation-stats"), args, { encoding: "utf8" });
  if (run.status === 0) {
    return null;
  }
  assert.equal(run.status, 2, `percolation-stats ${args.join(" ")}: ${run.stderr}`);
  return answer(run.stderr.trim().replace(/ \(see --help\)$/, ""));
}

// Every case's answer from Python, in one child process.
function pythonAnswers() {
  const calls = table.cases.map(({ set }) => {
    const s = settingsOf(set);
    const keywords = ["seed", "threads", "points", "p", "lattice", "model", "boundary"]
      .filter((name) => s[name] !== undefined)
      // Whole numbers beyond a double's are written as decimal text; Python takes them as ints.
      .map((name) => `${name}=${/^-?\d+$/.test(s[name]) ? s[name] : JSON.stringify(s[name])}`);
    return `study(${s.n}, ${s.trials}, ${keywords.join(", ")})`;
  });
  const code = [
    "import json, sys",
    "from percolation import study",
    "answers = []",
    "for call in json.loads(sys.argv[1]):",
    "    try:",
    "        eval(call)",
    "        answers.append(None)",
    "    except (ValueError, TypeError) as e:",
    "        answers.append(str(e))",
    "print(json.dumps(answers))",
  ].join("\n");
  const run = spawnSync(python, ["-c", code, JSON.stringify(calls)], {
    encoding: "utf8",
    env: { ...process.env, PYTHONPATH: join(nativeFolder, "python") },
  });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout).map((message) => (message === null ? null : answer(message)));
}

// The page's answer, where the page has the setting (it runs trials one batch at a time, on
// its own thread, and its boundary is a choice of two).
function pageAnswer(module, set) {
  const s = settingsOf(set);
  if (
    s.threads !== undefined ||
    set.trials !== undefined ||
    !["open", "periodic"].includes(s.boundary)
  ) {
    return undefined;
  }
  const run = new module.StudyRun(
    [s.n],
    String(s.seed ?? 0),
    s.boundary === "periodic",
    false,
    s.points ?? 101,
    s.lattice,
    s.model,
    s.p ?? [],
  );
  try {
    return run.error() === "" ? null : answer(run.error());
  } finally {
    run.delete();
  }
}

test("every front end takes or refuses each argument of the one table alike", async () => {
  const module = await loadModule();
  const fromPython = pythonAnswers();
  for (const [i, { set, refused }] of table.cases.entries()) {
    const what = JSON.stringify(set);
    assert.equal(commandAnswer(set), expected(refused, "text"), `percolation-stats ${what}`);
    assert.equal(fromPython[i], expected(refused, "python"), `Python ${what}`);
    const page = pageAnswer(module, set);
    if (page !== undefined) {
      assert.equal(page, expected(refused, "numbers"), `the page ${what}`);
    }
  }
});
