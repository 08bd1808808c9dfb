// Lists redrawn in place: rows are kept by key, so a row whose data did not change keeps its
// node, and the keyboard focus inside the list survives a redraw.

// Puts `nodes` into `parent` in this order: removes the rest first, then moves only what is out of place.
export function placeChildren(parent, nodes) {
  const focused = parent.ownerDocument.activeElement;
  const hadFocus = focused !== null && focused !== parent && parent.contains(focused);
  const keep = new Set(nodes);
  for (const old of [...parent.childNodes]) if (!keep.has(old)) old.remove();
  let at = parent.firstChild;
  for (const n of nodes) {
    if (n === at) {
      at = at.nextSibling;
      continue;
    }
    parent.insertBefore(n, at);
  }
  // Moving a node takes the focus out of it; a control that is still in the list gets it back.
  if (hadFocus && focused.isConnected && parent.ownerDocument.activeElement !== focused) focused.focus({ preventScroll: true });
}

// Keeps one row object per key: `make(key)` builds one, `row.update(data)` brings it up to date.
// `sync(items)` takes [key, data] pairs in order and returns their rows' nodes.
export function keyedRows(make) {
  const rows = new Map();
  function sync(items) {
    const seen = new Set();
    const nodes = [];
    for (const [key, data] of items) {
      let row = rows.get(key);
      if (!row) {
        row = make(key);
        rows.set(key, row);
      }
      row.update(data);
      seen.add(key);
      nodes.push(row.node);
    }
    for (const key of [...rows.keys()]) if (!seen.has(key)) rows.delete(key);
    return nodes;
  }
  return { sync, get: (key) => rows.get(key) };
}

// A row whose content is rebuilt whole when its data changes (rows without controls that need to
// keep their focus across a change).
export function rebuiltRow(build) {
  let print = null;
  const row = {
    node: null,
    update(data) {
      const p = JSON.stringify(data);
      if (p === print) return;
      print = p;
      const next = build(data);
      row.node?.replaceWith(next);
      row.node = next;
    },
  };
  return row;
}
