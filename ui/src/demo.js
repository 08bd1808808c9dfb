
// Demonstration mode: the page opened without a key (a plain browser while working
// on the page) answers from this sample and never contacts a server. Commands change
// the sample in memory so that the dialogs and buttons can be tried.
import { createAutoDemo } from "./auto-demo.js";
import { parseJSON, stringifyJSON } from "./exactjson.js";

const now = Math.floor(Date.now() / 1000);

function sampleState(lang) {
  return {
    version: "1.8.1",
    settings: { fps: 24, discord: true, lang, uiScale: 0 },
    config: {
      version: "",
      exeUrl: "",
      sha256: "",
      news: [
        {
          date: "2026-10-24",
          title: "Quà chào tân thủ: tặng pet thần thú cam và tím",
          titleEn: "Newcomer gift: free orange and purple divine-beast pets",
          url: "https://kalmiro.example.com/s/home/index.html#qua-tan-thu",
        },
        {
          date: "2026-10-23",
          title: "Bách khoa pet: nơi gặp, độ khó bắt và kỹ năng của 181 loài",
          url: "https://kalmiro.example.com/s/home/thu-vien.html#bach-khoa-pet",
        },
        { date: "2026-10-22", title: "Ra mắt trang chủ mới Kalmirô", url: "https://kalmiro.example.com/s/home/index.html" },
      ],
      links: {
        register: "https://kalmiro.example.com/register.html",
        donate: "https://kalmiro.example.com/s/home/donate.html",
        discord: "https://community.example.org/kalmiro",
        guide: "https://kalmiro.example.com/s/home/thu-vien.html#tan-thu",
      },
      notice: "",
    },
    online: 128,
    onlineKnown: true,
    running: true,
    instances: [
      { id: "owned:hoanglong", username: "hoanglong", pid: 4120, startedAt: now - 900, starting: false },
      { id: "shared:minhthu", username: "minhthu", pid: 5236, startedAt: now - 120, starting: false },
    ],
    maxInstances: 5,
    flashFound: true,
    updating: "",
    accounts: [
      { id: "owned:hoanglong", username: "hoanglong", kind: "owned", title: "HL", addedAt: now - 86400 * 12, lastUsed: now - 900 },
      { id: "shared:minhthu", username: "minhthu", kind: "shared", addedAt: now - 86400 * 3, lastUsed: now - 120 },
    ],
    lastUsedId: "shared:minhthu",
    highlight: "",
    encrypted: true,
    // the assistant maps and queues are filled by the assistant sample
    autoClick: {
      "shared:minhthu": {
        running: false,
        picking: false,
        steps: [
          { x: 0.42, y: 0.61, waitMs: 500 },
          { x: 0.7, y: 0.33, waitMs: 2000 },
        ],
        loops: 0,
        step: -1,
        loop: 0,
        clicks: 0,
      },
    },
    relogin: {},
  };
}

const DEMO_CHARS = [
  { id: 1001, name: "Kalmi", level: 52, online: true },
  { id: 1002, name: "Miro", level: 17, online: false },
];
const DEMO_LINES = [
  { id: 1, name: "Line 1", open: true },
  { id: 2, name: "Line 2", open: true },
  { id: 3, name: "Line 3", open: false },
];

export function createDemoApi({ lang = "vi" } = {}) {
  const state = sampleState(lang === "en" ? "en" : "vi");
  const assistant = createAutoDemo(state);
  let prefs = {};
  const shares = new Map([
    ["owned:hoanglong", [{ id: 1, label: "Nam", createdAt: now - 86400 * 2, lastUsedAt: now - 3600, revoked: false }]],
  ]);
  let nextShare = 2;
  let nextPid = 6000;
  const reloginSettings = new Map();
  const ok = (more = {}) => ({ ok: true, ...more });
  const fail = (error) => ({ ok: false, error });

  const handlers = {
    "/api/settings": (b) => {
      state.settings = { fps: b.fps, discord: b.discord, lang: b.lang, uiScale: b.uiScale };
      return ok();
    },
    "/api/open": () => ok(),
    "/api/support": () => ok({ path: "C:\\Users\\demo\\AppData\\Roaming\\Kalmirova\\support-demo.txt" }),
    "/api/play": (b) => {
      const id = b.noLogin || !b.id ? "guest" : b.id;
      if (state.instances.some((i) => i.id === id)) return fail("Tài khoản này đang chạy");
      if (state.instances.length >= state.maxInstances) return fail("Đã mở tối đa 5 game cùng lúc, hãy dừng bớt một game");
      const acc = state.accounts.find((a) => a.id === id);
      state.instances.push({ id, username: acc?.username ?? "", pid: nextPid++, startedAt: Math.floor(Date.now() / 1000), starting: false });
      if (acc) acc.lastUsed = Math.floor(Date.now() / 1000);
      return ok({ id });
    },
    "/api/stop": (b) => {
      const before = state.instances.length;
      state.instances = state.instances.filter((i) => i.id !== b.id);
      return before === state.instances.length ? fail("Tài khoản này không chạy") : ok();
    },
    "/api/accounts/save": (b) => {
      const edited = state.accounts.find((a) => a.id === b.originalId);
      if (edited?.kind === "shared") {
        edited.title = b.title || undefined;
        return ok({ id: edited.id });
      }
      const username = String(b.username ?? "").trim().toLowerCase();
      if (!username || (!b.password && !edited)) return fail("Nhập tên đăng nhập và mật khẩu");
      const id = "owned:" + username;
      const existing = state.accounts.find((a) => a.id === id);
      if (existing) existing.title = b.title || undefined;
      else state.accounts.push({ id, username, kind: "owned", title: b.title || undefined, addedAt: Math.floor(Date.now() / 1000), lastUsed: 0 });
      if (edited && edited.id !== id) state.accounts = state.accounts.filter((a) => a.id !== edited.id);
      return ok({ id, username, checked: true });
    },
    "/api/accounts/delete": (b) => {
      const before = state.accounts.length;
      state.accounts = state.accounts.filter((a) => a.id !== b.id);
      return before === state.accounts.length ? fail("Không tìm thấy tài khoản") : ok();
    },
    "/api/accounts/import": (b) => {
      const m = /share\/([A-Za-z0-9_-]+)/.exec(String(b.link ?? ""));
      let username = "";
      try {
        username = m ? atob(m[1].replace(/-/g, "+").replace(/_/g, "/")).split(":")[0] : "";
      } catch {
        username = "";
      }
      if (!username) return fail("Link chia sẻ không hợp lệ");
      const id = "shared:" + username.toLowerCase();
      if (!state.accounts.some((a) => a.id === id)) {
        state.accounts.push({ id, username: username.toLowerCase(), kind: "shared", addedAt: Math.floor(Date.now() / 1000), lastUsed: 0 });
      }
      state.highlight = id;
      return ok({ id, username });
    },
    "/api/share/create": (b) => {
      const acc = state.accounts.find((a) => a.id === b.id);
      if (!acc) return fail("Không tìm thấy tài khoản");
      if (acc.kind !== "owned") return fail("Chỉ chủ tài khoản mới chia sẻ được");
      const id = nextShare++;
      const code = btoa(acc.username + ":" + id + ".demo").replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
      const list = shares.get(b.id) ?? [];
      list.push({ id, label: b.label ?? "", createdAt: Math.floor(Date.now() / 1000), lastUsedAt: 0, revoked: false });
      shares.set(b.id, list);
      return ok({ code, link: "klmr://share/" + code });
    },
    "/api/share/list": (b) => ok({ keys: structuredClone(shares.get(b.id) ?? []) }),
    "/api/share/revoke": (b) => {
      const key = (shares.get(b.id) ?? []).find((k) => k.id === b.keyId);
      if (!key) return fail("Không tìm thấy link chia sẻ");
      key.revoked = true;
      return ok();
    },
    ...assistant.handlers,
    // Re-login: every sample account plays the same two characters on three lines.
    "/api/relogin/get": (b) => {
      const setting = reloginSettings.get(b.id) ?? { on: false, charId: 0, lineId: 0, resume: false };
      const view = state.relogin[b.id] ?? { on: setting.on, phase: "", note: "", tries: 0, charId: 0, charName: "", lineId: 0 };
      const running = state.instances.some((i) => i.id === b.id);
      return ok({ setting, view, chars: running ? DEMO_CHARS : [], lines: running ? DEMO_LINES : [], running, supported: true });
    },
    "/api/relogin/save": (b) => {
      if (!state.accounts.some((a) => a.id === b.id)) return fail("Không tìm thấy tài khoản này trong launcher");
      const id = (v) => Math.max(0, Number(v) || 0);
      const setting = { on: b.on === true, charId: id(b.charId), lineId: id(b.lineId), resume: b.resume === true };
      reloginSettings.set(b.id, setting);
      if (setting.on) state.relogin[b.id] = { on: true, phase: "", note: "", tries: 0, charId: DEMO_CHARS[0].id, charName: DEMO_CHARS[0].name, lineId: 1 };
      else delete state.relogin[b.id];
      return ok({ setting });
    },
    "/api/auto/prefs": (b) => {
      if (b.collapsed !== undefined) prefs = b;
      return ok({ prefs });
    },
  };

  return {
    demo: true,
    // A fresh copy each time, so a view that changes what it got cannot change the sample.
    async state() {
      assistant.tick();
      state.running = state.instances.some((i) => i.id === (state.lastUsedId || "guest")) || state.instances.length >= state.maxInstances;
      return structuredClone(state);
    },
    async get(path) {
      return handlers[path]?.({}) ?? ok();
    },
    // Through JSON text both ways, as with the launcher, so that big integers behave the same.
    async post(path, body = {}) {
      return parseJSON(stringifyJSON(handlers[path]?.(parseJSON(stringifyJSON(body))) ?? ok()));
    },
  };
}
