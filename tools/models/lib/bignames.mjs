// The horse's and the lion's own bone names: the rigs are built with the page's names
// (every pose and measure works on those) and written out under these.
const LEGS = (rig, finger, toe) => ({
  hip_fL: `${rig}l_upperarm`, leg_fL: `${rig}l_forearm`, foot_fL: `${rig}l_hand`, claw_fL: `${rig}l_${finger}`,
  hip_fR: `${rig}r_upperarm`, leg_fR: `${rig}r_forearm`, foot_fR: `${rig}r_hand`, claw_fR: `${rig}r_${finger}`,
  hip_bL: `${rig}l_thigh`, leg_bL: `${rig}l_calf`, foot_bL: `${rig}l_foot`, claw_bL: `${rig}l_${toe}`,
  hip_bR: `${rig}r_thigh`, leg_bR: `${rig}r_calf`, foot_bR: `${rig}r_foot`, claw_bR: `${rig}r_${toe}`,
  clav_L: `${rig}l_clavicle`, clav_R: `${rig}r_clavicle`,
});

const H = 'bip01_horse_';
const L = 'bip001_';

export const RIG_NAMES = {
  horse: {
    Spine_base: `${H}pelvis`, spine_03: `${H}spine`, spine_04: `${H}spine1`, spine_05: `${H}spine2`,
    neck: `${H}neck`, neck_1: `${H}neck1`, neck_2: `${H}neck2`, neck_3: `${H}neck3`, head: `${H}head`,
    mouth: `${H}jaw`, eyeL: `${H}l_eye`, eyeR: `${H}r_eye`,
    ear_1L: `${H}l_ear`, ear_2L: `${H}l_ear1`, ear_1R: `${H}r_ear`, ear_2R: `${H}r_ear1`,
    tail_01: `${H}tail`, tail_02: `${H}tail1`, tail_03: `${H}tail2`, tail_04: `${H}tail3`,
    ...LEGS(H, 'finger01', 'toe01'),
  },
  lion: {
    Spine_base: `${L}pelvis`, spine_03: `${L}spine`, spine_04: `${L}spine1`, spine_05: `${L}spine2`,
    neck: `${L}neck`, neck_1: `${L}neck1`, head: `${L}head`,
    mouth: 'bone001', eyeL: `${L}l_eye`, eyeR: `${L}r_eye`,
    ear_1L: `${L}l_ear`, ear_2L: `${L}l_ear1`, ear_1R: `${L}r_ear`, ear_2R: `${L}r_ear1`,
    tail_01: 'bone003', tail_02: 'bone004', tail_03: 'bone005', tail_04: 'bone006',
    mane_1: 'bone007', mane_2: 'bone008', mane_3: 'bone009', mane_4: 'bone010',
    ...LEGS(L, 'finger0', 'toe0'),
  },
};

// The rig's own name of a bone for a family (the others keep the page's names).
export function rigName(family, name) {
  const map = RIG_NAMES[family];
  if (!map) return name;
  const out = map[name];
  if (!out) throw new Error(`${family}: no rig name for ${name}`);
  return out;
}

// The clips the page names play on these two (the ones measured here), and their turns.
export const PAGE_CLIPS = {
  horse: { Idle_1: 'Idle1', Sit_loop_1: 'Idle1', Walk_F_IP: 'Walk1', Walk_L_IP: 'RunL', Walk_R_IP: 'RunR', Trot_F_IP: 'Run1', Crouch_F_IP: 'Walk2', Run_F_IP: 'Runfast' },
  lion: { Idle_1: 'Idle', Sit_loop_1: 'Idle', Walk_F_IP: 'Walk', Walk_L_IP: 'Walk_L', Walk_R_IP: 'Walk_R', Trot_F_IP: 'Run', Crouch_F_IP: 'Walk', Run_F_IP: 'Run' },
};
export const TURNS = {
  horse: { rate: 0.8, step: 1, clips: { L: 'Walk1', R: 'Walk1' } },
  lion: { rate: 1.1, step: 0.7, clips: { L: 'Run_L', R: 'Run_R' }, calm: { to: 'Walk', by: 0.45, bones: { bone001: 1 } } },
};
