// Building the page's elements in code.

export function h(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (value === false || value === undefined) continue;
    node.setAttribute(key, value === true ? "" : String(value));
  }
  node.append(...children.filter((child) => child !== null && child !== undefined));
  return node;
}

export const toggle = (id, label, hint) =>
  h(
    "div",
    { class: "field checkbox" },
    h("input", { id, type: "checkbox", role: "switch" }),
    h("label", { for: id }, label),
    hint ? h("span", { class: "hint" }, hint) : null,
  );
