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
    rules: {
      "no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      eqeqeq: "error",
      "prefer-const": "error",
    },
  },
];
