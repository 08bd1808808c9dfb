// A view redraws only when what it shows changed, so that open menus, focus and
// typed text survive the poll. The fingerprint is the JSON of the shown data.
export function fingerprinted(draw) {
  let last;
  return (data) => {
    const print = JSON.stringify(data);
    if (print === last) return false;
    last = print;
    draw(data);
    return true;
  };
}
