// Runs saves one after another and counts those not finished yet.
export function createSaveQueue({ send, onDone, onIdle }) {
  let pending = 0;
  let chain = Promise.resolve();

  // `body` is taken now; `after` sees the reply before the count drops.
  function save(body, after) {
    pending++;
    const run = chain.then(async () => {
      let reply;
      try {
        reply = await send(body);
        await after?.(reply);
      } finally {
        pending--;
        onDone?.(reply);
      }
      if (pending === 0) await onIdle?.();
    });
    // One failed save must not stop the ones queued behind it.
    chain = run.catch(() => {});
    return run;
  }

  return { save, pending: () => pending };
}
