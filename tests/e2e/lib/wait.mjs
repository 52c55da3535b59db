// Waiting for conditions instead of sleeping for fixed times.

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls `fn` until it answers something truthy and answers that; throws after `timeoutMs`.
export async function waitFor(what, fn, { timeoutMs = 10000, everyMs = 50 } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(everyMs);
  }
}
