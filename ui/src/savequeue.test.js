import { expect, test, vi } from "vitest";
import { createSaveQueue } from "./savequeue.js";

// A sender whose replies the test releases one by one.
function manualSender() {
  const calls = [];
  const send = vi.fn((body) => new Promise((resolve) => calls.push({ body, resolve })));
  return { send, calls };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

test("a save made while another runs is sent after it, and idle comes once at the end", async () => {
  const { send, calls } = manualSender();
  const onIdle = vi.fn();
  const q = createSaveQueue({ send, onIdle });

  const first = q.save({ fps: 30 });
  const second = q.save({ fps: 60 });
  await tick();
  expect(calls.map((c) => c.body)).toEqual([{ fps: 30 }]);
  expect(q.pending()).toBe(2);

  calls[0].resolve({ ok: true });
  await first;
  await tick();
  expect(calls.map((c) => c.body)).toEqual([{ fps: 30 }, { fps: 60 }]);
  expect(q.pending()).toBe(1);
  expect(onIdle).not.toHaveBeenCalled();

  calls[1].resolve({ ok: true });
  await second;
  expect(q.pending()).toBe(0);
  expect(onIdle).toHaveBeenCalledTimes(1);
});

test("every reply is reported, in order, before the count drops", async () => {
  const seen = [];
  const q = createSaveQueue({
    send: async (b) => ({ ok: b.n !== 2, error: "Launcher không phản hồi" }),
    onDone: (reply) => seen.push([reply.ok, q.pending()]),
  });
  await Promise.all([q.save({ n: 1 }), q.save({ n: 2 }), q.save({ n: 3 })]);
  expect(seen).toEqual([
    [true, 2],
    [false, 1],
    [true, 0],
  ]);
});

test("the reply reaches the caller's follow-up while the save still counts as pending", async () => {
  const q = createSaveQueue({ send: async () => ({ ok: false }) });
  let during;
  await q.save({}, (reply) => {
    during = [reply.ok, q.pending()];
  });
  expect(during).toEqual([false, 1]);
});

test("a failing follow-up does not stop later saves", async () => {
  const send = vi.fn(async () => ({ ok: true }));
  const q = createSaveQueue({ send });
  const broken = q.save({ a: 1 }, () => {
    throw new Error("boom");
  });
  await expect(broken).rejects.toThrow("boom");
  await q.save({ a: 2 }).catch(() => {});
  expect(send).toHaveBeenCalledTimes(2);
});
