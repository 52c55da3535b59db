// One pet's whole output, built on a worker thread: its model, pet.json, and pictures.
import { parentPort } from 'node:worker_threads';
import { buildPet } from './pet.mjs';
import { EXTRA_BUILDS } from './extras.mjs';

parentPort.on('message', async (task) => {
  try {
    const extra = EXTRA_BUILDS.get(task.id);
    const files = extra ? await extra() : await buildPet(task.id, task.toolDigest);
    parentPort.postMessage({ files });
  } catch (e) {
    parentPort.postMessage({ error: String(e.stack || e) });
  }
});
