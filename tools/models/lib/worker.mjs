// One pet's whole output, built on a worker thread: its model, pet.json, and pictures.
import { parentPort } from 'node:worker_threads';
import { buildPet } from './pet.mjs';

parentPort.on('message', async (task) => {
  try {
    const files = await buildPet(task.id, task.toolDigest);
    parentPort.postMessage({ files });
  } catch (e) {
    parentPort.postMessage({ error: String(e.stack || e) });
  }
});
