// A stand-in for the browser's document in the views' tests under Node.js: elements in a tree
// with their text, attributes, classes, the properties the views set (hidden, disabled, value),
// events, focus, a table's parts, and selectors of one simple part ('#id', '.class', 'tag',
// 'tag.class', '[name="value"]', 'tag[name=value]'). Layout is none: every box is empty, at
// the origin.

class Text {
  constructor(text) {
    this.text = text;
    this.parent = null;
  }

  get textContent() { return this.text; }
}

/** Whether an element matches a selector of one simple part. */
function matches(element, selector) {
  const attribute = /^([\w-]*)\[([\w-]+)="?([^"\]]*)"?\]$/.exec(selector);
  if (attribute) {
    const [, tag, name, value] = attribute;
    return (!tag || element.tagName === tag.toUpperCase()) && element.getAttribute(name) === value;
  }
  const [, tag, id, classes] = /^([\w-]*)(?:#([\w:.-]+))?((?:\.[\w-]+)*)$/.exec(selector) ?? [];
  if (tag === undefined) throw new Error(`the fake document knows no selector ${selector}`);
  return (!tag || element.tagName === tag.toUpperCase()) && (!id || element.id === id)
    && classes.split('.').filter(Boolean).every((name) => element.classList.contains(name));
}

export class FakeElement {
  constructor(document, tag) {
    Object.assign(this, { ownerDocument: document, tagName: tag.toUpperCase(), parent: null });
    this.childNodes = [];
    this.attributes = new Map();
    this.listeners = new Map();
    this.dataset = {};
    this.style = {};
    this.hidden = false;
    this.disabled = false;
    this.value = '';
    const classes = new Set();
    this.classList = {
      add: (...names) => names.forEach((name) => classes.add(name)),
      remove: (...names) => names.forEach((name) => classes.delete(name)),
      contains: (name) => classes.has(name),
      toggle: (name, on = !classes.has(name)) => {
        if (on) classes.add(name); else classes.delete(name);
        return on;
      },
    };
    Object.defineProperty(this, 'className', {
      get: () => [...classes].join(' '),
      set: (names) => {
        classes.clear();
        for (const name of names.split(/\s+/).filter(Boolean)) classes.add(name);
      },
    });
  }

  get id() { return this.getAttribute('id') ?? ''; }

  set id(id) { this.setAttribute('id', id); }

  get children() { return this.childNodes.filter((node) => node instanceof FakeElement); }

  get childElementCount() { return this.children.length; }

  get firstElementChild() { return this.children[0] ?? null; }

  get textContent() { return this.childNodes.map((node) => node.textContent).join(''); }

  set textContent(text) { this.replaceChildren(...(text === '' ? [] : [String(text)])); }

  getAttribute(name) { return this.attributes.get(name) ?? null; }

  setAttribute(name, value) { this.attributes.set(name, String(value)); }

  removeAttribute(name) { this.attributes.delete(name); }

  append(...nodes) {
    for (const given of nodes) {
      const node = typeof given === 'string' ? new Text(given) : given;
      node.parent?.childNodes.splice(node.parent.childNodes.indexOf(node), 1);
      node.parent = this;
      this.childNodes.push(node);
    }
  }

  replaceChildren(...nodes) {
    for (const node of this.childNodes) node.parent = null;
    this.childNodes = [];
    this.append(...nodes);
  }

  remove() {
    this.parent?.childNodes.splice(this.parent.childNodes.indexOf(this), 1);
    this.parent = null;
  }

  contains(node) {
    for (let at = node; at; at = at.parent) if (at === this) return true;
    return false;
  }

  /** The elements below this one, in document order. */
  * descendants() {
    for (const child of this.children) {
      yield child;
      yield* child.descendants();
    }
  }

  matches(selector) { return matches(this, selector); }

  closest(selector) {
    for (let at = this; at instanceof FakeElement; at = at.parent) {
      if (at.matches(selector)) return at;
    }
    return null;
  }

  querySelectorAll(selector) {
    return [...this.descendants()].filter((element) => element.matches(selector));
  }

  querySelector(selector) { return this.querySelectorAll(selector)[0] ?? null; }

  addEventListener(type, listener) {
    if (!this.listeners.has(type)) this.listeners.set(type, []);
    this.listeners.get(type).push(listener);
  }

  dispatchEvent(event) {
    Object.assign(event, { target: event.target ?? this });
    event.preventDefault ??= () => { event.defaultPrevented = true; };
    for (let at = this; at instanceof FakeElement; at = at.parent) {
      for (const listener of at.listeners.get(event.type) ?? []) listener(event);
    }
  }

  click() {
    if (!this.disabled) this.dispatchEvent({ type: 'click', detail: 1 });
  }

  focus() { this.ownerDocument.activeElement = this; }

  blur() {
    if (this.ownerDocument.activeElement === this) {
      this.ownerDocument.activeElement = this.ownerDocument.body;
    }
  }

  scrollIntoView() {}

  select() {}

  getBoundingClientRect() { return { left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0 }; }

  // A table's parts.
  createCaption() { return this.part('caption'); }

  createTHead() { return this.part('thead'); }

  createTBody() { return this.part('tbody'); }

  insertRow() { return this.part('tr'); }

  insertCell() { return this.part('td'); }

  part(tag) {
    const element = this.ownerDocument.createElement(tag);
    this.append(element);
    return element;
  }
}

export class FakeDocument {
  constructor() {
    this.body = new FakeElement(this, 'body');
    this.activeElement = this.body;
  }

  createElement(tag) {
    return new FakeElement(this, tag);
  }

  getElementById(id) {
    return [...this.body.descendants()].find((element) => element.id === id) ?? null;
  }

  /** Elements made from a tree: [tag, { id, class, ... }, ...children], in the body. */
  add(...trees) {
    const make = ([tag, attributes = {}, ...children]) => {
      const element = this.createElement(tag);
      for (const [name, value] of Object.entries(attributes)) {
        if (name === 'class') element.className = value;
        else if (name === 'hidden') element.hidden = value;
        else if (name.startsWith('data-')) element.dataset[name.slice(5)] = value;
        else element.setAttribute(name, value);
      }
      element.append(...children.map((child) => (typeof child === 'string' ? child : make(child))));
      return element;
    };
    const made = trees.map(make);
    this.body.append(...made);
    return made;
  }
}

/** A fresh document as the global one, for the views' code, which uses `document`. */
export function freshDocument() {
  const document = new FakeDocument();
  globalThis.document = document;
  return document;
}
