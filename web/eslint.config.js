import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  {
    files: ["page/**/*.js"],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: ["page/explorer-worker.js"],
    languageOptions: { globals: { ...globals.worker } },
  },
  {
    files: ["*.js", "*.mjs", "tests/**/*.mjs", "bench/**/*.mjs"],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Browser tests pass functions to the page, which run there.
    files: [
      "tests/page.test.mjs",
      "tests/page-lattices.test.mjs",
      "tests/layout.test.mjs",
      "tests/teaching.test.mjs",
      "bench/**/*.mjs",
      "screenshot.mjs",
    ],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    rules: {
      "no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      eqeqeq: "error",
      "prefer-const": "error",
    },
  },
];
