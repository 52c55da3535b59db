// The bar's cast: the 32 pets in stage order with their shown names, the kind tab each one sits
// under and the extra words a search finds it by. Ids and order follow the native roster.
(function (global) {
  'use strict';

  const freeze = (rows) => Object.freeze(rows.map(([id, name]) => Object.freeze({ id, name })));

  const cast = freeze([
    ['cat-biscuit', 'Biscuit'],
    ['dog-doberman', 'Doberman'],
    ['dog-rottweiler', 'Rottweiler'],
    ['dog-dalmatian', 'Dalmatian'],
    ['dog-pitbull', 'Pit Bull'],
    ['dog-bullterrier', 'Bull Terrier'],
    ['dog-jrterrier', 'Jack Russell Terrier'],
    ['dog-boxer', 'Boxer'],
    ['dog-pug', 'Pug'],
    ['dog-toyterrier', 'Toy Terrier'],
    ['dog-beagle', 'Beagle'],
    ['dog-labrador', 'Labrador Retriever'],
    ['dog-frenchie', 'French Bulldog'],
    ['cat-sphynx', 'Sphynx'],
    ['cat-abyssinian', 'Abyssinian'],
    ['cat-mau', 'Egyptian Mau'],
    ['cat-bombay', 'Bombay'],
    ['cat-russianblue', 'Russian Blue'],
    ['cat-bobtail', 'Japanese Bobtail'],
    ['cat-panther', 'Black Panther'],
    ['cat-donskoy', 'Donskoy'],
    ['horse-g10', 'Horse'],
    ['lion-c2', 'Lion'],
    ['birds-bluebirds', 'Bluebirds & Buntings'],
    ['birds-backyard', 'Backyard America'],
    ['birds-bright', 'Bright Colours'],
    ['birds-europe', 'European Garden'],
    ['bats-colony', 'Bats'],
    ['bfly-garden', 'Garden Classics'],
    ['bfly-rainforest', 'Rainforest Jewels'],
    ['bfly-tails', 'Tails & Tricks'],
    ['bfly-electric', 'Electric Blues & Reds'],
  ]);

  const byId = new Map(cast.map((p) => [p.id, p]));
  const ids = Object.freeze(cast.map((p) => p.id));

  // Tabs of the Pets page, in order, with the words a search finds each kind by.
  const KINDS = Object.freeze([
    Object.freeze({ key: 'dogs', label: 'Dogs', words: 'dog dogs' }),
    Object.freeze({ key: 'cats', label: 'Cats', words: 'cat cats' }),
    Object.freeze({ key: 'wildlife', label: 'Wildlife', words: 'wildlife wild' }),
  ]);
  // Cats by id that the Pets page files under wildlife.
  const WILD = Object.freeze(['cat-panther', 'horse-g10', 'lion-c2']);
  const PACK_WORDS = Object.freeze([
    Object.freeze(['birds-', 'bird birds']),
    Object.freeze(['bats-', 'bat bats']),
    Object.freeze(['bfly-', 'butterfly butterflies']),
  ]);

  function castOf(id) {
    return typeof id === 'string' && byId.has(id) ? byId.get(id) : null;
  }

  function hidden(id) {
    return castOf(id) === null;
  }

  function kindOf(id) {
    if (WILD.includes(id)) return 'wildlife';
    if (id.startsWith('dog-')) return 'dogs';
    if (id.startsWith('cat-')) return 'cats';
    return 'wildlife';
  }

  function kindWords(kind) {
    const row = KINDS.find((k) => k.key === kind);
    return row ? row.words : '';
  }

  function extraWords(id) {
    const row = PACK_WORDS.find(([prefix]) => id.startsWith(prefix));
    return row ? row[1] : '';
  }

  global.OrrinvaleCharacters = Object.freeze({
    cast,
    ids,
    shipped: ids,
    KINDS,
    WILD,
    PACK_WORDS,
    castOf,
    hidden,
    kindOf,
    kindWords,
    extraWords,
    get list() {
      return cast.map((p) => ({ id: p.id, name: p.name }));
    },
  });
})(globalThis);
