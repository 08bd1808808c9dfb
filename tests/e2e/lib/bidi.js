// A small WebDriver BiDi client: enough to drive a stock Firefox (which playwright-core cannot drive
// without its own patched build) through the page's main views.
import { spawn } from "node:child_process";
import { ws as WebSocket } from "playwright-core/lib/utilsBundle";

// Starts `firefox` headless with a profile of its own and connects to its BiDi endpoint.
export async function launchFirefox(firefox, profile, timeoutMs = 60000) {
  const child = spawn(firefox, ["--headless", "--no-remote", "--profile", profile, "--remote-debugging-port", "0"], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("Firefox gave no BiDi address: " + stderr.slice(-500))), timeoutMs);
    child.stderr.on("data", (chunk) => {
      stderr += chunk;
      const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(stderr);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`Firefox ended (${code}): ` + stderr.slice(-500))));
  });
  const session = new Session(new WebSocket(address.replace(/\/$/, "") + "/session"), child);
  await session.opened;
  await session.send("session.new", { capabilities: {} });
  return session;
}

class Session {
  constructor(socket, child) {
    this.socket = socket;
    this.child = child;
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    this.opened = new Promise((resolve, reject) => {
      socket.on("open", resolve);
      socket.on("error", reject);
    });
    socket.on("message", (data) => {
      const msg = JSON.parse(data.toString());
      if (msg.id !== undefined && this.pending.has(msg.id)) {
        const { resolve, reject, method } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (msg.type === "error") reject(new Error(`${method}: ${msg.error} ${msg.message}`));
        else resolve(msg.result);
      } else if (msg.method) {
        for (const listener of this.listeners) listener(msg);
      }
    });
  }

  send(method, params) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  onEvent(listener) {
    this.listeners.push(listener);
  }

  // The value of a script run in the page; a thrown error becomes a rejection.
  async evaluate(context, expression) {
    const r = await this.send("script.evaluate", { expression, target: { context }, awaitPromise: true });
    if (r.type === "exception") throw new Error(`in the page: ${r.exceptionDetails.text}`);
    return r.result.value;
  }

  // Polls `expression` until it is truthy.
  async waitFor(context, what, expression, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      if (await this.evaluate(context, expression).catch(() => false)) return;
      if (Date.now() > end) throw new Error(`Firefox: timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async close() {
    try {
      await Promise.race([this.send("session.end", {}), new Promise((r) => setTimeout(r, 2000))]);
    } finally {
      this.socket.close();
      this.child.kill("SIGKILL");
    }
  }
}
