// Demonstration mode: the page opened without a key (a plain browser while working
// on the page) answers from this sample and never contacts a server.

const now = Math.floor(Date.now() / 1000);

const sampleState = {
  version: "1.8.1",
  settings: { fps: 24, discord: true, lang: "vi", uiScale: 0 },
  config: {
    version: "",
    exeUrl: "",
    sha256: "",
    news: [
      { date: "2026-10-24", title: "Quà chào tân thủ: tặng pet thần thú cam và tím", url: "" },
      { date: "2026-10-22", title: "Ra mắt trang chủ mới Kalmirô", url: "" },
    ],
    links: { register: "", donate: "", discord: "", guide: "" },
    notice: "",
  },
  online: 128,
  onlineKnown: true,
  running: false,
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
  autoRunning: {},
  autoChars: {},
  autoSteps: {},
  autoQueues: {},
  autoClick: {},
  relogin: {},
};

export function createDemoApi() {
  return {
    demo: true,
    // A fresh copy each time, so a view that changes what it got cannot change the sample.
    async state() {
      return structuredClone(sampleState);
    },
    async get() {
      return { ok: true };
    },
    async post() {
      return { ok: true };
    },
  };
}
