// Views that rebuild a part of the page replace its controls. The control that had the keyboard
// focus is found again in the new content by its place (the keyed elements around it, its tag, its
// first class and its position among its likes there) and gets the focus back.

const KEYS = ["kind", "id", "sec", "run", "act"];

function keyOf(el) {
  for (const k of KEYS) if (el.dataset?.[k] !== undefined) return [k, el.dataset[k]];
  return null;
}

// Where `el` sits below `root`: the keys of its keyed ancestors, outermost first, and what it is.
function describe(el, root) {
  const keys = [];
  let scope = root;
  for (let a = el.parentElement; a && a !== root; a = a.parentElement) {
    const key = keyOf(a);
    if (key) {
      keys.unshift(key);
      if (!scope || scope === root) scope = a;
    }
  }
  const like = (e) => e.tagName === el.tagName && (e.classList[0] ?? "") === (el.classList[0] ?? "");
  const index = [...scope.querySelectorAll(el.tagName)].filter(like).indexOf(el);
  return { keys, own: keyOf(el), like, tag: el.tagName, index };
}

function keyed(scope, [k, v]) {
  return [...scope.querySelectorAll(`[data-${k}]`)].find((e) => e.dataset[k] === v) ?? null;
}

function find(root, d) {
  let scope = root;
  for (const key of d.keys) {
    scope = scope && keyed(scope, key);
  }
  // A row that moved to another group (a pinned kind) is still found by its own key.
  if (!scope && d.keys.length > 1) scope = keyed(root, d.keys.at(-1));
  if (!scope) return null;
  const all = [...scope.querySelectorAll(d.tag)].filter(d.like);
  if (d.own) return all.find((e) => keyOf(e)?.[0] === d.own[0] && keyOf(e)?.[1] === d.own[1]) ?? null;
  return all[d.index] ?? null;
}

// A control found disabled after its part was rebuilt (its view is busy with a request) gets the
// focus when it is enabled again in a later rebuild, unless the player has put the focus elsewhere
// or the wait is over.
const WAIT_MS = 5000;
const waiting = new WeakMap();

// Runs `rebuild`, which replaces content inside `root`, and gives the focus back as above.
export function keepingFocus(root, rebuild, now = Date.now) {
  const doc = root.ownerDocument;
  const had = doc.activeElement;
  const lost = !had || had === doc.body;
  const w = waiting.get(root);
  waiting.delete(root);
  let d = null;
  let since = now();
  if (!lost && had !== root && root.contains(had)) d = describe(had, root);
  else if (lost && w && since - w.at <= WAIT_MS) ({ d, at: since } = w);
  const result = rebuild();
  if (d && (lost || doc.activeElement !== had || !had.isConnected)) {
    const again = find(root, d);
    if (again && !again.disabled) again.focus({ preventScroll: true });
    else if (again) waiting.set(root, { d, at: since });
  }
  return result;
}
