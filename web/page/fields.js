// Reading the page's text fields. Each reader returns { value } or { error }, the error a
// sentence saying what the field accepts.

export function wholeNumber(text, low, high, name) {
  const trimmed = String(text).trim();
  const accepted = `${name} must be a whole number from ${low} to ${high}.`;
  if (!/^\d{1,25}$/.test(trimmed)) {
    return { error: accepted };
  }
  const value = BigInt(trimmed);
  if (value < BigInt(low) || value > BigInt(high)) {
    return { error: accepted };
  }
  // Values beyond what a double holds exactly stay decimal text.
  return { value: value <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(value) : value.toString() };
}

export function fraction(text, name) {
  const trimmed = String(text).trim();
  const value = Number(trimmed);
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(trimmed) || !(value >= 0 && value <= 1)) {
    return { error: `${name} must be a number from 0 to 1.` };
  }
  return { value };
}

// Shows a reading beside its field (the element named by its aria-describedby): the error, or
// nothing. Whether the reading was good.
export function showReading(field, reading) {
  const message = document.getElementById(field.getAttribute("aria-describedby"));
  message.textContent = reading.error ?? "";
  field.setAttribute("aria-invalid", reading.error ? "true" : "false");
  return !reading.error;
}

// Whole numbers grouped by thousands, as people read them: 1,048,576.
export function grouped(value) {
  return Number(value).toLocaleString("en");
}

// "1 cell", "2 cells", "1,024 cells": a count and its noun, plural unless the count is one.
export function count(value, noun) {
  return `${grouped(value)} ${value === 1 ? noun : `${noun}s`}`;
}

// A list of distinct whole numbers separated by commas ("32,64,128"), at most `most` of them.
export function wholeNumbers(text, low, high, most, name) {
  const accepted = `${name} must be one to ${most} different whole numbers from ${low} to ${high}, separated by commas.`;
  const parts = String(text).split(",");
  if (parts.length > most) {
    return { error: accepted };
  }
  const values = [];
  for (const part of parts) {
    const reading = wholeNumber(part, low, high, name);
    if ("error" in reading || values.includes(reading.value)) {
      return { error: accepted };
    }
    values.push(reading.value);
  }
  return { value: values };
}

// The explorer's sizes as percolation-stats takes them: "32,64,128", the sizes sharing the
// Trials field's trials, or "32:4000,64:1000", every size with its own trials from 1 to
// maxTrials. { value: { sizes, trials } }, trials null in the first form.
export function sizesWithTrials(text, low, high, most, maxTrials, name) {
  const items = String(text).split(",");
  const perSize = items.some((item) => item.includes(":"));
  if (!perSize) {
    const reading = wholeNumbers(text, low, high, most, name);
    return "error" in reading ? reading : { value: { sizes: reading.value, trials: null } };
  }
  const accepted = `${name} must be one to ${most} different whole numbers from ${low} to ${high}, each with its trials after a colon, as in 32:4000,64:1000.`;
  if (items.length > most) {
    return { error: accepted };
  }
  const sizes = [];
  const trials = [];
  for (const item of items) {
    const [side, count, ...rest] = item.split(":");
    if (count === undefined) {
      // As the command refuses a size without its trials among sizes with theirs.
      return {
        error: `${name}: N:TRIALS lists give every size its trials, as in 32:4000,64:1000, not '${item.trim()}'.`,
      };
    }
    const size = wholeNumber(side, low, high, name);
    if ("error" in size || rest.length > 0 || sizes.includes(size.value)) {
      return { error: accepted };
    }
    const reading = wholeNumber(count, 1, maxTrials, name);
    if ("error" in reading) {
      return {
        error: `${name}: the trials of ${item.trim()} must be a whole number from 1 to ${maxTrials}.`,
      };
    }
    sizes.push(size.value);
    trials.push(reading.value);
  }
  return { value: { sizes, trials } };
}
