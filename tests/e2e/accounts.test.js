// The accounts tab against the real launcher and the simulated service.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertCleanText, environment, onlyOn, openPage, screenshot, waitFor } from "./lib/harness.js";
import { addAccount, closedDialog, dialogTitle, expectText, openTab, row, text } from "./lib/ui.js";

const env = environment();
let page;

before(async () => {
  await env.setUp();
  page = await openPage(env.browser, env.launcher.url("vi"));
});
after(() => env.tearDown());

test("the first start shows the news and an empty account list", async () => {
  await expectText(page.locator("#status-text"), "Máy chủ hoạt động · 128 người online", "status line");
  await expectText(page.locator("#play-label"), "VÀO GAME");
  // no account used yet: a guest start, unless the projector is missing
  const { flashFound } = (await env.launcher.api("/api/state")).body;
  await expectText(page.locator("#play-sub"), flashFound ? "Vào game không tự đăng nhập" : "Thiếu FlashPlayer.exe cạnh launcher");
  await expectText(page.locator("#news"), /Chào mừng đến máy chủ thử nghiệm/, "news");
  await expectText(page.locator("#notice"), "Máy chủ thử nghiệm của launcher", "notice");
  await screenshot(page, "news-vi");

  await openTab(page, "accounts");
  await expectText(page.locator(".acc-empty"), "Chưa lưu tài khoản nào. Bấm ＋ Thêm để đăng nhập nhanh, hoặc dán link chia sẻ của bạn bè.");
  assert.equal(await page.locator("#tab-news").isHidden(), true);
  await screenshot(page, "accounts-empty-vi");
  await assertCleanText(page);
});

test(
  "the browser is started without the key and still reaches the keyed page",
  { skip: onlyOn("linux", "the Windows launcher shows its page in its own window, not the browser") },
  async () => {
    const opened = env.launcher.openedURL;
    assert.match(opened, /^file:\/\//);
    assert.equal(opened.includes(env.launcher.key), false, "the key is in the browser's arguments");
    const context = await env.browser.newContext();
    const viaFile = await context.newPage();
    await viaFile.goto(opened);
    await viaFile.waitForURL((u) => u.href === env.launcher.url("vi"));
    await expectText(viaFile.locator("#status-text"), "Máy chủ hoạt động · 128 người online", "status line");
    await context.close();
  },
);

test("adding an account checks the password with the service", async () => {
  await openTab(page, "accounts");
  await page.click("#acc-add");
  assert.equal(await dialogTitle(page), "Thêm tài khoản");
  // the first field has the focus and the limits are the documented ones
  assert.equal(await page.evaluate(() => document.activeElement.id), "acc-user");
  assert.deepEqual(
    await page.evaluate(() => ["acc-user", "acc-pass", "acc-title"].map((id) => document.getElementById(id).maxLength)),
    [64, 128, 32],
  );
  assert.equal(await page.getAttribute("#acc-pass", "placeholder"), null);
  assert.equal(await page.getAttribute("#acc-title", "placeholder"), "Ví dụ: DY");
  assert.equal(await page.locator(".modal .check input").isChecked(), true);
  assert.equal(await page.locator(".modal .check input").isDisabled(), true);

  // nothing is sent without a password
  await page.fill("#acc-user", "demo");
  await page.click("#acc-save");
  await expectText(page.locator("#acc-error"), "Nhập tên đăng nhập và mật khẩu");

  // the service refuses a wrong password; Enter saves too
  await page.fill("#acc-pass", "wrong");
  await page.press("#acc-pass", "Enter");
  await expectText(page.locator("#acc-error"), "Sai tên tài khoản hoặc mật khẩu.");
  assert.equal(await page.locator("#acc-save").innerText(), "Lưu");
  await screenshot(page, "add-wrong-password-vi");

  await page.fill("#acc-pass", "demo123");
  await page.click("#acc-save");
  await closedDialog(page);
  const r = row(page, "owned:demo");
  await r.waitFor();
  await expectText(r.locator(".acc-name"), "demo");
  await expectText(r.locator(".acc-meta"), "Lần cuối: chưa dùng");
  await expectText(r.locator(".acc-play"), "▶ Vào game");
  assert.equal(await r.locator('[data-act="share"]').count(), 1);
  await assertCleanText(page);
});

test("editing keeps the stored password and sets the window title", async () => {
  const r = row(page, "owned:demo");
  await r.locator('[data-act="edit"]').click();
  assert.equal(await dialogTitle(page), "Sửa tài khoản");
  assert.equal(await page.inputValue("#acc-user"), "demo");
  assert.equal(await page.getAttribute("#acc-pass", "placeholder"), "Để trống nếu không đổi");
  // the title is trimmed before it is sent
  await page.fill("#acc-title", "  DY  ");
  await page.click("#acc-save");
  await closedDialog(page);
  await expectText(r.locator(".tag-title"), "DY");
  assert.equal(await r.locator(".tag-title").getAttribute("title"), "Tên cửa sổ");
  const { body } = await env.launcher.api("/api/state");
  assert.deepEqual(
    body.accounts.map((a) => [a.id, a.title]),
    [["owned:demo", "DY"]],
  );
});

let sharedLink = "";

test("sharing creates a link, lists it and revokes it", async () => {
  await row(page, "owned:demo").locator('[data-act="share"]').click();
  assert.equal(await dialogTitle(page), "Chia sẻ demo");
  await expectText(page.locator("#share-keys"), "Chưa có link nào.");
  assert.equal(await page.evaluate(() => document.getElementById("share-label").maxLength), 40);
  assert.equal(await page.locator("#share-result").isHidden(), true);

  await page.fill("#share-label", "  Nam  ");
  await page.click("#share-create");
  await page.locator("#share-result").waitFor();
  const link = await page.inputValue("#share-link");
  assert.match(link, /^klmr:\/\/share\/[A-Za-z0-9_-]+$/);
  const item = page.locator(".share-key").first();
  await expectText(item, /^Nam Tạo: .+ · Dùng: chưa dùng Thu hồi$/, "the new key");

  await page.click("#share-copy");
  await expectText(page.locator("#share-copy-msg"), /^(Đã copy, gửi link cho bạn bè qua Discord\/Zalo\.|Hãy chọn và copy thủ công\.)$/);
  await screenshot(page, "share-vi");

  // a second link stays valid for the import below
  await page.fill("#share-label", "");
  await page.click("#share-create");
  await waitFor("two keys", async () => (await page.locator(".share-key").count()) === 2);
  sharedLink = await page.inputValue("#share-link");
  assert.notEqual(sharedLink, link);
  await expectText(page.locator(".share-key").nth(1), /^\(không ghi chú\) Tạo: /);

  await item.locator("button", { hasText: "Thu hồi" }).click();
  await expectText(item, /^Nam Tạo: .+ · Dùng: chưa dùng · đã thu hồi$/, "the revoked key");
  assert.equal(await item.locator("button").count(), 0);
  await assertCleanText(page);

  await page.click("#modal-close");
  await closedDialog(page);
  assert.equal(await page.locator("#modal-body").innerHTML(), "");
});

test("importing checks the link and adds a shared account", async () => {
  await openTab(page, "accounts");
  await page.click("#acc-import");
  assert.equal(await dialogTitle(page), "Thêm từ link chia sẻ");
  assert.equal(await page.evaluate(() => document.activeElement.id), "import-link");

  await page.fill("#import-link", "https://kalmiro.example.com/share/abc");
  await page.click("#import-add");
  await expectText(page.locator("#import-error"), "Link chia sẻ không hợp lệ");

  // blanks and angle brackets around a pasted link do not matter
  await page.fill("#import-link", `  <${sharedLink}>  `);
  await page.click("#import-add");
  await closedDialog(page);
  const r = row(page, "shared:demo");
  await r.waitFor();
  await expectText(r.locator(".tag-shared"), "được chia sẻ");
  assert.equal(await r.locator('[data-act="share"]').count(), 0, "shared accounts cannot be shared again");

  // a shared account only changes its window title
  await r.locator('[data-act="edit"]').click();
  assert.equal(await dialogTitle(page), "Sửa tài khoản");
  await expectText(page.locator(".modal .who"), "Tài khoản: demo");
  await expectText(
    page.locator(".modal .note"),
    "Tài khoản được chia sẻ: chỉ đổi được tên cửa sổ. Muốn đổi mật khẩu hãy xoá rồi thêm lại từ link.",
  );
  assert.equal(await page.locator("#acc-user").count(), 0);
  assert.equal(await page.locator("#acc-pass").count(), 0);
  await page.fill("#acc-title", "Bạn Nam");
  await page.click("#acc-save");
  await closedDialog(page);
  await expectText(r.locator(".tag-title"), "Bạn Nam");
  await screenshot(page, "accounts-vi");
  await assertCleanText(page);
});

test("open dialogs, focus and typed text survive the poll", async () => {
  await page.click("#acc-add");
  await page.fill("#acc-user", "đang gõ");
  await page.focus("#acc-user");
  await page.waitForTimeout(3500); // two polls
  assert.equal(await page.locator("#modal").isVisible(), true);
  assert.equal(await page.inputValue("#acc-user"), "đang gõ");
  assert.equal(await page.evaluate(() => document.activeElement.id), "acc-user");

  // a mouse-down on the backdrop closes and empties the dialog
  await page.mouse.move(5, 5);
  await page.mouse.down();
  await page.mouse.up();
  await closedDialog(page);
  assert.equal(await page.locator("#modal-body").innerHTML(), "");
});

test("deleting asks first", async () => {
  const r = row(page, "shared:demo");
  await r.locator('[data-act="delete"]').click();
  assert.equal(await dialogTitle(page), "Xoá tài khoản");
  await expectText(page.locator(".modal .confirm"), "Xoá demo khỏi launcher trên máy này? Tài khoản trong game không bị ảnh hưởng.");
  await page.click(".modal .actions button:has-text('Huỷ')");
  await closedDialog(page);
  assert.equal(await r.count(), 1);

  await r.locator('[data-act="delete"]').click();
  await page.click("#acc-delete-yes");
  await closedDialog(page);
  await waitFor("the row to go", async () => (await r.count()) === 0);
  assert.equal(await row(page, "owned:demo").count(), 1);
});

test("settings are saved and come back with the next page", async () => {
  await page.click("#settings-btn");
  await page.locator("#settings").waitFor();
  assert.match(await text(page.locator('#ui-scale option[value="0"]')), /^Tự động \(\d+%\)$/);
  await page.selectOption("#fps", "60");
  await page.click("#discord");
  await waitFor("the saved settings", async () => {
    const { body } = await env.launcher.api("/api/state");
    return body.settings.fps === 60 && body.settings.discord === false;
  });
  await page.waitForTimeout(1800);
  assert.equal(await page.inputValue("#fps"), "60", "a poll after the save keeps the choice");
  await screenshot(page, "settings-vi");

  // a mouse-down outside closes the panel
  await page.mouse.click(600, 300);
  assert.equal(await page.locator("#settings").isHidden(), true);

  const again = await openPage(env.browser, env.launcher.url("vi"));
  await waitFor("controls from the state", async () => (await again.inputValue("#fps")) === "60");
  assert.equal(await again.locator("#discord").isChecked(), false);
  await again.close();
});
