// The news tab: notice box and news list; redrawn only when they change.
import { $, h } from "./dom.js";
import { newsModel } from "./news.js";
import { fingerprinted } from "./view.js";

export function createNews(english) {
  const drawModel = fingerprinted((m) => {
    const notice = $("notice");
    notice.hidden = m.notice === "";
    notice.textContent = m.notice;
    const list = $("news");
    if (m.items.length === 0) {
      list.replaceChildren(h("li", { class: "news-empty" }, "Chưa có tin mới."));
      return;
    }
    list.replaceChildren(
      ...m.items.map((n) =>
        h(
          "li",
          {},
          h(
            "a",
            { href: "#", class: "news-item", dataset: { url: n.url } },
            h("span", { class: "news-date", "data-no-i18n": true }, n.date),
            h("span", { class: "news-title" }, n.title),
            h("span", { class: "news-go", "aria-hidden": "true" }, "›"),
          ),
        ),
      ),
    );
  });
  return (state) => drawModel(newsModel(state?.config, english));
}
