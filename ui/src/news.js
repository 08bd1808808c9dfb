// The news tab: the notice box and the list.

// "2026-10-24" reads "24/10"; any other form is shown as it is.
export function newsDate(date) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(date ?? ""));
  return m ? m[3] + "/" + m[2] : String(date ?? "");
}

// What the tab shows; titles and the notice still Vietnamese unless the server sent English.
export function newsModel(config, english) {
  const notice = String(config?.notice ?? "");
  const noticeEn = String(config?.noticeEn ?? "");
  const items = Array.isArray(config?.news) ? config.news : [];
  return {
    notice: notice === "" ? "" : english && noticeEn !== "" ? noticeEn : notice,
    items: items.map((n) => ({
      date: newsDate(n?.date),
      title: english && n?.titleEn ? String(n.titleEn) : String(n?.title ?? ""),
      url: String(n?.url ?? ""),
    })),
  };
}
