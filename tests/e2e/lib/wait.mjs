// Waiting for conditions instead of sleeping for fixed times.

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Calls `fn` until it answers something truthy and answers that; throws after `timeoutMs`.
// With `retryErrors`, a throw counts as "not yet" (a peer still starting up), and the timeout
// names the last answer or error.
export async function waitFor(what, fn, { timeoutMs = 10000, everyMs = 50, retryErrors = false } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      if (!retryErrors) throw e;
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (last: ${last})`);
    await sleep(everyMs);
  }
}
