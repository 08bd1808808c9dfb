// Page parameters come from the URL fragment the launcher opens: "#k=KEY&lang=vi".
// An empty key means demonstration mode.

export function readParams(hash) {
  const q = new URLSearchParams(String(hash ?? "").replace(/^#/, ""));
  const lang = q.get("lang") === "en" ? "en" : "vi";
  return {
    key: q.get("k") ?? "",
    lang,
    locale: lang === "en" ? "en-GB" : "vi-VN",
  };
}
