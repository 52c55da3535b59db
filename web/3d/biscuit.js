// Biscuit's page: the shared walker page with her differences (biscuit-page.mjs). Her folder
// holds her model, her coats and pet.json, all among the program's own files.
import { startWalker } from './walker-page.mjs';
import { biscuitVariant } from './biscuit-page.mjs';

startWalker(biscuitVariant());
