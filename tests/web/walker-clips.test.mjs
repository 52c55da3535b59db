// The clip layer and ground contact on generated dogs in node (three.js, no drawing): planted
// paws stay put through a walk, a replaced clip fades from the weight it reached, the Bull
// Terrier's jaw stays shut outside its own clips, and the level turn counts on both sides.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { generated, loadDog, THREE } from './lib/walker-dog.mjs';

const dir = generated(['dog-doberman', 'dog-bullterrier', 'cat-sphynx']);

test('the level turn is not zero on either side, and its start lines', async () => {
  const dog = await loadDog('dog-doberman', { dir });
  dog.start(700);
  const [right, left] = dog.ground.LEVEL;
  assert.ok(Math.abs(right) > 0.005 && Math.abs(left) > 0.005, `${right} ${left}`);
  assert.ok(Math.sign(right) === -Math.sign(left), 'mirror turns');
  assert.ok(dog.text().some((l) => /^level turn -?\d+\.\d\d \/ -?\d+\.\d\d deg; still poses \d+ in \d+ ms$/.test(l)));
  assert.ok(dog.text().some((l) => /^paw floor Walk_F_IP (-?\d+\.\d\d ){3}-?\d+\.\d\d; Walk_L_IP /.test(l)));
});

test('a walk moves the body by its planted paws at the clip\'s pace: a planted paw moves at most 2 pt', async () => {
  const dog = await loadDog('dog-doberman', { dir });
  const { W } = dog;
  dog.start(400);
  dog.runFor(0.5);
  W.run(W.walkTo(1000), 'test');
  let walkedAt = null;
  let walkedFrom = 0;
  let walkedTime = 0;
  let walkedTo = 0;
  const planted = [null, null, null, null];
  let worst = 0;
  let plants = 0;
  const at = [];
  dog.runFor(
    12,
    () => W.label() !== 'test',
    () => {
      const down = dog.ground.downNow();
      const pinned = dog.ground.pinnedNow();
      dog.ground.pawWorld(at);
      const walking = W.clips.currentName() === 'Walk_F_IP' && W.clips.weightOf('Walk_F_IP') === 1;
      if (walking && walkedAt === null) [walkedAt, walkedFrom] = [W.clock, W.pos.x];
      if (walking) walkedTime = W.clock - walkedAt;
      if (walking) walkedTo = W.pos.x;
      for (let i = 0; i < 4; i++) {
        if (!down[i] || !pinned[i] || !walking) {
          planted[i] = null;
          continue;
        }
        if (!planted[i]) {
          planted[i] = at[i].x;
          plants++;
        }
        worst = Math.max(worst, Math.abs(at[i].x - planted[i]));
      }
    },
  );
  assert.ok(W.pos.x > 900, `walked to ${W.pos.x}`);
  assert.ok(plants > 20, `${plants} plants`);
  assert.ok(worst <= 2, `a planted paw slid ${worst.toFixed(2)} pt`);
  const pace = (walkedTo - walkedFrom) / walkedTime;
  const want = dog.petJson.speed.Walk_F_IP * W.U * Math.sin(W.LIFE_YAW);
  assert.ok(Math.abs(pace / want - 1) < 0.15, `walked at ${pace.toFixed(1)} pt/s, the clip's pace ${want.toFixed(1)}`);
  assert.equal(W.pos.y, 0);
});

test('a replaced clip fades out from the weight it reached, with no pop', async () => {
  const dog = await loadDog('dog-doberman', { dir });
  const { clips } = dog;
  clips.play('Idle_1', 0);
  clips.update(0.5);
  clips.play('Sit_start', 0.3);
  clips.update(0.1);
  const sitAt = clips.weightOf('Sit_start');
  assert.ok(Math.abs(sitAt - 1 / 3) < 1e-6, `${sitAt}`);
  clips.play('Bark', 0.3);
  assert.ok(Math.abs(clips.weightOf('Sit_start') - sitAt) < 1e-6, 'no jump when replaced');
  clips.update(0.15);
  assert.ok(Math.abs(clips.weightOf('Sit_start') - sitAt / 2) < 1e-6, `${clips.weightOf('Sit_start')}`);
  assert.ok(Math.abs(clips.weightOf('Bark') - 0.5) < 1e-6);
  clips.update(0.2);
  assert.equal(clips.weightOf('Sit_start'), 0);
  assert.equal(clips.weightOf('Idle_1'), 0);
  assert.equal(clips.weightOf('Bark'), 1);
  // A looping clip still fading out comes back from its own weight and keeps its time.
  clips.play('Walk_F_IP', 0.3);
  clips.update(0.3);
  const time = clips.act('Walk_F_IP').time;
  clips.play('Idle_1', 0.3);
  clips.update(0.1);
  const w = clips.weightOf('Walk_F_IP');
  clips.play('Walk_F_IP', 0.3);
  assert.ok(Math.abs(clips.weightOf('Walk_F_IP') - w) < 1e-6);
  assert.ok(clips.act('Walk_F_IP').time >= time, 'kept its time');
  // A missing clip is logged and answers 0.5 s; an object key is no clip.
  assert.equal(clips.play('constructor'), 0.5);
  assert.equal(clips.play('Nope'), 0.5);
  assert.ok(dog.text().includes('missing clip constructor'));
  assert.equal(clips.act('constructor'), null);
});

test('the Bull Terrier\'s jaw stays shut in every clip but its own', async () => {
  const dog = await loadDog('dog-bullterrier', { dir });
  const { clips, bones } = dog;
  const jaw = bones.get('mouth');
  const shutTrack = clips.byName.get('Crouch_Idle_loop_1').tracks.find((t) => t.name === 'mouth.quaternion');
  const shut = new THREE.Quaternion().fromArray(shutTrack.values, 0);
  const angle = (name, k) => {
    clips.pose(name, clips.byName.get(clips.resolve(name)).duration * k);
    return jaw.quaternion.angleTo(shut);
  };
  for (const name of ['Idle_1', 'Walk_F_IP', 'Sit_loop_1', 'Lie_side_loop_1', 'Scratching', 'Idle_3']) {
    for (const k of [0.25, 0.5, 0.75]) assert.ok(angle(name, k) < 1e-4, `${name} at ${k}: ${angle(name, k)}`);
  }
  const open = Math.max(...[0.2, 0.35, 0.5, 0.65].map((k) => angle('Bark', k)));
  assert.ok(open > 0.05, `the bark opens the jaw: ${open}`);
  for (const name of ['Idle_1', 'Walk_F_IP']) {
    assert.ok(!clips.byName.get(name).tracks.some((t) => t.name.startsWith('tongue_')), `${name} keeps the tongue as built`);
  }
});

test('a pet carried by its window mid-walk stays where the window took it', async () => {
  const dog = await loadDog('dog-doberman', { dir });
  const { W } = dog;
  dog.start(400);
  W.wins = [{ id: 7, x0: 100, x1: 1300, top: 400, bottom: 100, app: '' }];
  W.support = { kind: 'win', id: 7, x0: 100, top: 400 };
  W.pos.y = 400;
  W.face = 1;
  W.yaw = W.yawTo = W.LIFE_YAW;
  W.run(W.walkTo(1100), 'test');
  dog.runFor(2);
  const before = W.pos.x;
  W.wins = [{ id: 7, x0: 200, x1: 1400, top: 400, bottom: 100, app: '' }];
  W.watchWindows();
  dog.frame();
  const walked = dog.petJson.speed.Walk_F_IP * W.U * Math.sin(W.LIFE_YAW) / 30;
  assert.ok(Math.abs(W.pos.x - (before + 100 + walked)) < 3, `${before} -> ${W.pos.x}`);
  assert.equal(W.pos.y, 400);
});

test('the scratch reach brings the hind paw to the ear, and lets go after the clip', async () => {
  // A cat's scratch brings the paw within its reach of the ear (a generated dog's stays beyond it).
  const dog = await loadDog('cat-sphynx', { dir });
  const { W, bones, clips } = dog;
  dog.start(700);
  const paw = bones.get('claw_bL');
  const ear = bones.get('ear_1L');
  const gap = () => paw.getWorldPosition(new THREE.Vector3()).distanceTo(ear.getWorldPosition(new THREE.Vector3()));
  // The clip's own gaps, sampled without the reach.
  const len = clips.byName.get('Scratching').duration;
  const own = [];
  for (let i = 1; i < 10; i++) {
    clips.pose('Scratching', (len * i) / 10);
    dog.holder.updateMatrixWorld(true);
    own.push(gap());
  }
  clips.reset();
  clips.play('Idle_1', 0);
  W.run(W.once('Scratching', 0), 'test');
  const reached = [];
  dog.runFor(len * 0.9, null, () => reached.push(gap()));
  assert.ok(Math.min(...reached) < Math.min(...own) - 4, `closest ${Math.min(...reached).toFixed(1)} pt with the reach, ${Math.min(...own).toFixed(1)} in the clip`);
  dog.runFor(2, () => W.label() !== 'test');
  dog.runFor(1);
  clips.play('Idle_1', 0);
  dog.frame();
  const q = paw.parent.quaternion.clone();
  clips.pose('Idle_1', 0);
  assert.ok(q.angleTo(paw.parent.quaternion) < 1e-3, 'no bend left after the clip');
});
