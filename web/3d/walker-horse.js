// The horse's page: the walker page with the horse's additions (walker-big.mjs).
import { startBig } from './walker-big.mjs';

startBig('horse');
