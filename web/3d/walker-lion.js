// The lion's page: the walker page with the lion's additions (walker-big.mjs).
import { startBig } from './walker-big.mjs';

startBig('lion');
