// Dialogs of the accounts tab: add / edit / password re-entry, delete, import, share.
import { h } from "./dom.js";
import { shareTime } from "./time.js";

const USERNAME_MAX = 64;
const PASSWORD_MAX = 128;
const TITLE_MAX = 32;
const LABEL_MAX = 40;

const errorOf = (reply, fallback) => (typeof reply?.error === "string" && reply.error !== "" ? reply.error : fallback);
const cut = (s, n) => Array.from(s).slice(0, n).join("");

// The cancel button of a dialog: closes it unless it is busy sending.
const cancelButton = () => h("button", { type: "button", class: "btn", "data-dismiss": true }, "Huỷ");

function field(label, input) {
  return h("label", { class: "field" }, h("span", {}, label), input);
}

export function createAccountDialogs({ api, modal, refresh, locale }) {
  // Add (no account), edit (an account) or re-entry (an owned account and the error that asked for it).
  function openEdit(account, { reentry = false, error = "" } = {}) {
    const editing = Boolean(account);
    const shared = account?.kind === "shared";
    const title = reentry ? "Nhập lại mật khẩu" : editing ? "Sửa tài khoản" : "Thêm tài khoản";
    let dlg = null;

    const user = shared ? null : h("input", { id: "acc-user", type: "text", maxLength: USERNAME_MAX, autocomplete: "off", spellcheck: false });
    if (user && editing) user.value = account.username;
    const pass = shared
      ? null
      : h("input", {
          id: "acc-pass",
          type: "password",
          maxLength: PASSWORD_MAX,
          placeholder: reentry ? "Nhập mật khẩu hiện tại" : editing ? "Để trống nếu không đổi" : null,
        });
    const win = h("input", { id: "acc-title", type: "text", maxLength: TITLE_MAX, placeholder: "Ví dụ: DY", spellcheck: false });
    if (editing && account.title) win.value = account.title;
    const err = h("p", { id: "acc-error", class: "form-error", role: "alert" }, reentry ? error : "");
    const saveBtn = h("button", { id: "acc-save", type: "button", class: "btn btn-primary" }, "Lưu");

    async function save() {
      if (dlg.busy) return;
      const username = shared ? account.username : user.value.trim();
      const password = shared ? "" : pass.value;
      const windowTitle = cut(win.value.trim(), TITLE_MAX);
      if (username === "" || (!shared && (!editing || reentry) && password === "")) {
        err.textContent = reentry ? "Nhập mật khẩu hiện tại của tài khoản" : "Nhập tên đăng nhập và mật khẩu";
        return;
      }
      dlg.setBusy(true);
      saveBtn.disabled = true;
      saveBtn.textContent = "Đang kiểm tra…";
      err.textContent = "";
      const reply = await api.post("/api/accounts/save", {
        username,
        password,
        title: windowTitle,
        originalId: editing ? account.id : "",
      });
      dlg.setBusy(false);
      saveBtn.disabled = false;
      saveBtn.textContent = "Lưu";
      refresh();
      if (!dlg.isOpen) return;
      if (!reply.ok) {
        err.textContent = errorOf(reply, "Không lưu được");
        return;
      }
      dlg.close();
    }

    const onEnter = (e) => {
      // Enter that ends an input method's composition (Vietnamese typing) is not a submit.
      if (e.key === "Enter" && !e.isComposing && e.keyCode !== 229) {
        e.preventDefault();
        save();
      }
    };
    for (const input of [user, pass, win]) input?.addEventListener("keydown", onEnter);
    saveBtn.addEventListener("click", save);

    const nodes = shared
      ? [
          h("p", { class: "who" }, h("span", {}, "Tài khoản:"), " ", h("b", { "data-no-i18n": true }, account.username)),
          h("p", { class: "note" }, "Tài khoản được chia sẻ: chỉ đổi được tên cửa sổ. Muốn đổi mật khẩu hãy xoá rồi thêm lại từ link."),
        ]
      : [
          field("Tên đăng nhập", user),
          field("Mật khẩu", pass),
          h("label", { class: "check" }, h("input", { type: "checkbox", checked: true, disabled: true }), h("span", {}, "Nhớ mật khẩu")),
          h("p", { class: "hint" }, "Mật khẩu được Windows bảo vệ (DPAPI), chỉ lưu trên máy này và chỉ dùng để tự đăng nhập."),
        ];
    nodes.push(
      field("Tên cửa sổ (không bắt buộc)", win),
      h(
        "p",
        { class: "hint" },
        "Thay cho “Adobe Flash Player 32” trên thanh tiêu đề cửa sổ game của tài khoản này. Để trống thì dùng tên đăng nhập.",
      ),
      err,
      h("div", { class: "actions" }, cancelButton(), saveBtn),
    );
    dlg = modal.open(title, nodes, { focus: reentry ? pass : undefined, kind: reentry ? "reentry" : "edit" });
  }

  function openDelete(account) {
    const yes = h("button", { id: "acc-delete-yes", type: "button", class: "btn btn-danger" }, "Xoá");
    let dlg = null;
    yes.addEventListener("click", async () => {
      if (dlg.busy) return;
      dlg.setBusy(true);
      yes.disabled = true;
      await api.post("/api/accounts/delete", { id: account.id });
      dlg.setBusy(false);
      dlg.close();
      refresh();
    });
    dlg = modal.open(
      "Xoá tài khoản",
      [
        h(
          "p",
          { class: "confirm" },
          h("span", {}, "Xoá"),
          " ",
          h("b", { "data-no-i18n": true }, account.username),
          " ",
          h("span", {}, "khỏi launcher trên máy này? Tài khoản trong game không bị ảnh hưởng."),
        ),
        h("div", { class: "actions" }, cancelButton(), yes),
      ],
      { kind: "delete", focus: yes },
    );
  }

  function openImport() {
    const text = h("textarea", { id: "import-link", rows: 3, spellcheck: false, placeholder: "klmr://share/…" });
    const err = h("p", { id: "import-error", class: "form-error", role: "alert" });
    const add = h("button", { id: "import-add", type: "button", class: "btn btn-primary" }, "Thêm");
    let dlg = null;
    add.addEventListener("click", async () => {
      if (dlg.busy) return;
      dlg.setBusy(true);
      add.disabled = true;
      err.textContent = "";
      const reply = await api.post("/api/accounts/import", { link: text.value });
      dlg.setBusy(false);
      add.disabled = false;
      refresh();
      if (!dlg.isOpen) return;
      if (!reply.ok) {
        err.textContent = errorOf(reply, "Link không hợp lệ");
        return;
      }
      dlg.close();
    });
    dlg = modal.open(
      "Thêm từ link chia sẻ",
      [
        field("Link chia sẻ (klmr://share/…) hoặc mã chia sẻ", text),
        h("p", { class: "hint" }, "Bạn bè tạo link trong launcher của họ (nút 🔗 ở tài khoản) và có thể thu hồi link bất cứ lúc nào."),
        err,
        h("div", { class: "actions" }, cancelButton(), add),
      ],
      { kind: "import" },
    );
  }

  function openShare(account) {
    const note = h("input", { id: "share-label", type: "text", maxLength: LABEL_MAX, spellcheck: false });
    const create = h("button", { id: "share-create", type: "button", class: "btn btn-primary" }, "🔗 Tạo link");
    const linkField = h("input", { id: "share-link", type: "text", readOnly: true, spellcheck: false });
    const copyBtn = h("button", { id: "share-copy", type: "button", class: "btn" }, "Copy");
    const copyMsg = h("p", { id: "share-copy-msg", class: "hint" });
    const result = h("div", { id: "share-result", class: "share-result", hidden: true }, h("div", { class: "row" }, linkField, copyBtn), copyMsg);
    const err = h("p", { id: "share-error", class: "form-error", role: "alert" });
    const keys = h("ul", { id: "share-keys", class: "share-keys" }, h("li", { class: "muted" }, "Đang tải…"));

    async function load() {
      // Key ids go back to the launcher exactly as they came, however large (see exactjson.js).
      const reply = await api.post("/api/share/list", { id: account.id });
      if (!reply.ok) {
        keys.replaceChildren(h("li", { class: "form-error" }, errorOf(reply, "Không tải được")));
        return;
      }
      const list = Array.isArray(reply.keys) ? reply.keys : [];
      if (list.length === 0) {
        keys.replaceChildren(h("li", { class: "muted" }, "Chưa có link nào."));
        return;
      }
      keys.replaceChildren(...list.map(keyRow));
    }

    function keyRow(key) {
      const label = typeof key?.label === "string" && key.label !== "" ? key.label : null;
      const meta = h(
        "div",
        { class: "meta" },
        h("span", {}, "Tạo:"),
        " ",
        h("span", {}, shareTime(key?.createdAt, locale)),
        " ",
        h("span", {}, "· Dùng:"),
        " ",
        h("span", {}, shareTime(key?.lastUsedAt, locale)),
        key?.revoked === true ? [" ", h("span", { class: "revoked" }, "· đã thu hồi")] : null,
      );
      const row = h(
        "li",
        { class: "share-key" + (key?.revoked === true ? " is-revoked" : "") },
        h("div", { class: "grow" }, label ? h("b", { "data-no-i18n": true }, label) : h("b", {}, "(không ghi chú)"), meta),
      );
      if (key?.revoked !== true) {
        const revoke = h("button", { type: "button", class: "btn btn-small btn-danger" }, "Thu hồi");
        revoke.addEventListener("click", async () => {
          if (dlg.busy) return;
          revoke.disabled = true;
          err.textContent = "";
          dlg.setBusy(true);
          const reply = await api.post("/api/share/revoke", { id: account.id, keyId: key.id });
          dlg.setBusy(false);
          if (!reply.ok) err.textContent = errorOf(reply, "Không thu hồi được");
          await load();
        });
        row.append(revoke);
      }
      return row;
    }

    let dlg = null;
    create.addEventListener("click", async () => {
      if (create.disabled || dlg.busy) return;
      create.disabled = true;
      err.textContent = "";
      dlg.setBusy(true);
      const reply = await api.post("/api/share/create", { id: account.id, label: note.value.trim() });
      dlg.setBusy(false);
      create.disabled = false;
      if (!reply.ok || typeof reply.link !== "string" || reply.link === "") {
        err.textContent = errorOf(reply, "Không tạo được link");
        return;
      }
      linkField.value = reply.link;
      copyMsg.textContent = "";
      result.hidden = false;
      await load();
    });

    copyBtn.addEventListener("click", async () => {
      let ok = false;
      try {
        await navigator.clipboard.writeText(linkField.value);
        ok = true;
      } catch {
        linkField.focus();
        linkField.select();
        try {
          ok = document.execCommand("copy");
        } catch {
          ok = false;
        }
      }
      copyMsg.textContent = ok ? "Đã copy, gửi link cho bạn bè qua Discord/Zalo." : "Hãy chọn và copy thủ công.";
    });

    dlg = modal.open(
      "Chia sẻ " + account.username,
      [
        h("p", { class: "hint" }, "Link cho phép bạn bè vào game bằng tài khoản này mà không thấy mật khẩu. Bạn có thể thu hồi link bất cứ lúc nào."),
        field("Ghi chú cho link (ví dụ tên bạn)", note),
        h("div", { class: "actions start" }, create),
        result,
        err,
        h("h3", { class: "sub" }, "Link đã tạo"),
        keys,
      ],
      { kind: "share" },
    );
    load();
  }

  return { openEdit, openDelete, openImport, openShare };
}
