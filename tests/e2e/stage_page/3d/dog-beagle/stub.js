// Stands in for a walking dog's page in the pet menu's end-to-end test: a box drawn at a fixed
// place and posted as the dog's body, log lines for the pointer over it and for each command,
// and "sit" makes it sit (a shorter box).
(function () {
  'use strict';
  const STANDING = [880, 1000, 150, 250]; // [x0, x1, y0, y1] in stage points, as drawn
  const SITTING = [880, 1000, 150, 220];
  const post = (name, v) => window.__deskHost.post(name, v);
  let box = STANDING;
  let over = false;
  window.catScreen = function () {};
  window.catMouse = function (x, y) {
    const inside = x >= box[0] && x <= box[1] && y >= box[2] && y <= box[3];
    if (inside !== over) post('log', inside ? 'pointer over the box' : 'pointer off the box');
    over = inside;
  };
  window.catCommand = function (word) {
    post('log', `command ${word}`);
    if (word === 'sit') {
      document.getElementById('pet').className = 'sitting';
      box = SITTING;
      post('rect', box);
    }
  };
  post('ready', 1);
  post('rect', box);
})();
