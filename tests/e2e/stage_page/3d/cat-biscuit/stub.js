// Stands in for a pet page in the stage page's end-to-end test: a box drawn at a fixed place,
// posted as the pet's body, and a log line for what reaches the page (the screen, the pointer
// over the box, a press).
(function () {
  'use strict';
  const BOX = [200, 320, 150, 250]; // the box's [x0, x1, y0, y1] in stage points, as drawn
  const post = (name, v) => window.__deskHost.post(name, v);
  let screenTold = false;
  let over = false;
  window.catScreen = function (s) {
    if (screenTold) return;
    screenTold = true;
    post('log', `screen ${s.w}x${s.h}`);
  };
  window.catMouse = function (x, y) {
    const inside = x >= BOX[0] && x <= BOX[1] && y >= BOX[2] && y <= BOX[3];
    if (inside !== over) post('log', inside ? 'pointer over the box' : 'pointer off the box');
    over = inside;
  };
  window.addEventListener('pointerdown', (e) => post('log', `pressed ${e.button} at ${e.clientX} ${e.clientY}`));
  post('ready', 1);
  post('rect', BOX);
})();
