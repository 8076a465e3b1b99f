// Unit tests of web/gamut3d.js: the 3D view's mesh, colours, matrix and turns, worked out
// without a document, on surfaces written out as the record carries them.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as g from '../../../web/gamut3d.js';

const near = (got, expected, tolerance, what) => {
  assert.equal(got.length, expected.length, what);
  got.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) <= tolerance, `${what}: [${[...got]}] against [${expected}]`));
};

// A surface of three rows (the poles and a ring) of three columns: a double pyramid.
const pyramid = {
  rows: 3, columns: 3,
  points: [[10, 0, 0], [10, 0, 0], [10, 0, 0], [50, 40, 0], [50, -20, 35], [50, -20, -35], [90, 0, 0], [90, 0, 0], [90, 0, 0]],
};

test('a point is clamped into the frame, or refused when it is not three finite numbers', () => {
  const cases = [
    [[50, 10, -10], [50, 10, -10]],
    [[-1e300, 1e300, -1e300], [-20, 200, -200]],
    [[500, -201, 201], [120, -200, 200]],
    [[-20, 200, -200], [-20, 200, -200]],
    [[Infinity, 0, 0], null],
    [[NaN, 0, 0], null],
    [[50, '1', 0], null],
    [[50, null, 0], null],
    [[50, 0], null],
    [[50, 0, 0, 0], null],
    [null, null],
    ['50,0,0', null],
    [{ L: 50, a: 0, b: 0 }, null],
  ];
  for (const [point, expected] of cases) {
    assert.deepEqual(g.clampLab(point), expected, JSON.stringify(point));
  }
});

test('a surface grid becomes triangles between rows, columns wrapped, none at a pole\'s coinciding points', () => {
  const mesh = g.surfaceMesh(pyramid);
  assert.equal(mesh.dropped, 0);
  assert.deepEqual([...mesh.usable], [1, 1, 1, 1, 1, 1, 1, 1, 1]);
  near(mesh.positions, pyramid.points.flat(), 1e-5, 'positions');
  // Each quad's two triangles; those with two corners at one pole point are left out.
  assert.deepEqual([...mesh.triangles], [0, 4, 3, 1, 5, 4, 2, 3, 5, 3, 4, 7, 4, 5, 8, 5, 3, 6]);
  // Every meridian segment and the ring (each pole's ring has no length).
  assert.deepEqual([...mesh.edges], [0, 3, 1, 4, 2, 5, 3, 6, 3, 4, 4, 7, 4, 5, 5, 8, 5, 3]);
});

test('the wireframe keeps at most the rings and meridians asked for, the last row always', () => {
  const rows = 9;
  const columns = 8;
  const points = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < columns; c++) {
      const angle = (2 * Math.PI * c) / columns;
      const radius = r === 0 || r === rows - 1 ? 0 : 50 * Math.sin((Math.PI * r) / (rows - 1));
      points.push([5 + (90 * r) / (rows - 1), radius * Math.cos(angle), radius * Math.sin(angle)]);
    }
  }
  const mesh = g.surfaceMesh({ rows, columns, points }, 2, 4);
  const ringEdges = [];
  const meridianEdges = [];
  for (let i = 0; i < mesh.edges.length; i += 2) {
    const [from, to] = [mesh.edges[i], mesh.edges[i + 1]];
    (Math.floor(from / columns) === Math.floor(to / columns) ? ringEdges : meridianEdges).push([from, to]);
  }
  // Rings at rows 0, 4 and 8 (the poles' have no length): row 4 only; meridians at columns 0, 2, 4, 6.
  assert.deepEqual([...new Set(ringEdges.map(([from]) => Math.floor(from / columns)))], [4]);
  assert.equal(ringEdges.length, columns);
  assert.deepEqual([...new Set(meridianEdges.map(([from]) => from % columns))], [0, 2, 4, 6]);
  assert.equal(meridianEdges.length, 4 * (rows - 1));
  // The solid's triangles: two a quad less one at each pole.
  assert.equal(mesh.triangles.length / 3, 2 * (rows - 1) * columns - 2 * columns);
});

test('a surface that is not a grid gives no mesh; points that are not numbers are left out', () => {
  const notGrids = [
    null, undefined, 7, 'surface', [], {},
    { ...pyramid, rows: 1 }, { ...pyramid, columns: 2 }, { ...pyramid, rows: 3.5 }, { ...pyramid, rows: '3' },
    { ...pyramid, rows: -3 }, { ...pyramid, columns: Infinity }, { ...pyramid, points: pyramid.points.slice(1) },
    { ...pyramid, points: 'points' }, { rows: 1 << 10, columns: 1 << 10, points: [] },
    // Far more points than a view takes: refused before any is looked at.
    { rows: 1 << 16, columns: 1 << 16, points: { length: 1 << 32 } },
  ];
  for (const surface of notGrids) {
    assert.equal(g.surfaceMesh(surface), null, JSON.stringify(surface));
  }
  const hostile = { ...pyramid, points: pyramid.points.map((p, i) => (i === 4 ? [50, NaN, 0] : i === 5 ? 'x' : p)) };
  const mesh = g.surfaceMesh(hostile);
  assert.equal(mesh.dropped, 2);
  assert.deepEqual([...mesh.usable], [1, 1, 1, 1, 0, 0, 1, 1, 1]);
  for (const index of [...mesh.triangles, ...mesh.edges]) {
    assert.ok(index !== 4 && index !== 5, `no triangle or edge uses a dropped point (${index})`);
  }
  assert.deepEqual([...mesh.triangles], []);
  assert.deepEqual([...mesh.edges], [0, 3, 3, 6]);
  // Huge values stay in the frame, and so does the view that holds them.
  const huge = g.surfaceMesh({ ...pyramid, points: pyramid.points.map(([L, a, b]) => [(L - 50) * 1e300, a * 1e300, b * -1e300]) });
  assert.deepEqual(g.meshExtent(huge), [[-20, 120], [-200, 200], [-200, 200]]);
  assert.ok(g.viewRadius([huge]) <= Math.hypot(70, 200, 200) * 1.05 + 1e-9);
});

test('CIELAB to display sRGB: white, black, mid-grey and the primaries\' corners, clipped', () => {
  const cases = [
    [[100, 0, 0], [1, 1, 1]],
    [[0, 0, 0], [0, 0, 0]],
    [[50, 0, 0], [0.4663, 0.4663, 0.4663]],
    // sRGB's red as CIELAB (D50), back to red.
    [[54.29, 80.8, 69.89], [1, 0, 0]],
    // Beyond sRGB: clipped to 0 and 1, never outside.
    [[50, 200, -200], [0.9491, 0, 1]],
    [[120, 0, 0], [1, 1, 1]],
    [[-20, 0, 0], [0, 0, 0]],
  ];
  for (const [lab, rgb] of cases) {
    near(g.labToSrgb(lab), rgb, 0.004, JSON.stringify(lab));
  }
  near(g.meshColours(Float32Array.from([100, 0, 0, 0, 0, 0])), [1, 1, 1, 0, 0, 0], 1e-3, 'a mesh\'s colours');
});

test('the view\'s matrix: a* right, L* up, b* away; turned, tipped and magnified as asked', () => {
  const radius = 100;
  const cases = [
    // [view, aspect, point, clip-space position]
    [{ yaw: 0, pitch: 0, zoom: 1 }, 1, [50, 0, 0], [0, 0, 0]],
    [{ yaw: 0, pitch: 0, zoom: 1 }, 1, [50, 100, 0], [1, 0, 0]],
    [{ yaw: 0, pitch: 0, zoom: 1 }, 1, [100, 0, 0], [0, 0.5, 0]],
    [{ yaw: 0, pitch: 0, zoom: 1 }, 1, [50, 0, 100], [0, 0, 1]],
    [{ yaw: 0, pitch: 0, zoom: 2 }, 1, [50, 50, 0], [1, 0, 0]],
    // A quarter turn takes a* away and brings b* to the left; tipped a quarter, b* points up
    // and L* to the viewer.
    [{ yaw: Math.PI / 2, pitch: 0, zoom: 1 }, 1, [50, 0, 100], [-1, 0, 0]],
    [{ yaw: Math.PI / 2, pitch: 0, zoom: 1 }, 1, [50, 100, 0], [0, 0, 1]],
    [{ yaw: 0, pitch: Math.PI / 2, zoom: 1 }, 1, [50, 0, 100], [0, 1, 0]],
    [{ yaw: 0, pitch: Math.PI / 2, zoom: 1 }, 1, [100, 0, 0], [0, 0, -0.5]],
    // A wide canvas narrows x; a tall one narrows y.
    [{ yaw: 0, pitch: 0, zoom: 1 }, 2, [50, 100, 0], [0.5, 0, 0]],
    [{ yaw: 0, pitch: 0, zoom: 1 }, 0.5, [100, 0, 0], [0, 0.25, 0]],
    // Hostile views and frames fall back to bounded ones.
    [{ yaw: NaN, pitch: Infinity, zoom: -1 }, NaN, [50, 0, 0], [0, 0, 0]],
    [{ yaw: 0, pitch: 0, zoom: 1e9 }, 1, [50, 1, 0], [0.08, 0, 0]],
  ];
  for (const [view, aspect, point, expected] of cases) {
    near(g.project(g.viewMatrix(view, radius, aspect), point), expected, 1e-5, `${JSON.stringify(view)} ${aspect} ${point}`);
  }
  // Every point of the frame, at any turn, lies within the clip depth.
  const reach = g.viewRadius([g.surfaceMesh({ ...pyramid, points: pyramid.points.map(() => [120, 200, -200]) })]);
  for (const yaw of [0, 0.7, 2, -3]) {
    for (const pitch of [-1.5, 0, 0.4, 1.5]) {
      const [, , depth] = g.project(g.viewMatrix({ yaw, pitch, zoom: 8 }, reach), [-20, -200, 200]);
      assert.ok(Math.abs(depth) < 1, `depth ${depth} at ${yaw}, ${pitch}`);
    }
  }
  assert.equal(g.viewMatrix(g.startView, 0, 1).every(Number.isFinite), true, 'a radius of 0 falls back');
});

test('keys, drags and pinches turn the view within its bounds', () => {
  const start = { yaw: 0, pitch: 0, zoom: 1 };
  const step = Math.PI / 18;
  const cases = [
    ['ArrowLeft', { yaw: -step, pitch: 0, zoom: 1 }],
    ['ArrowRight', { yaw: step, pitch: 0, zoom: 1 }],
    ['ArrowUp', { yaw: 0, pitch: step, zoom: 1 }],
    ['ArrowDown', { yaw: 0, pitch: -step, zoom: 1 }],
    ['+', { yaw: 0, pitch: 0, zoom: 1.25 }],
    ['=', { yaw: 0, pitch: 0, zoom: 1.25 }],
    ['-', { yaw: 0, pitch: 0, zoom: 0.8 }],
    ['Home', g.startView],
    ['a', null],
    ['Enter', null],
  ];
  for (const [key, expected] of cases) {
    const got = g.keyTurn(start, key);
    if (expected === null) {
      assert.equal(got, null, key);
    } else {
      near([got.yaw, got.pitch, got.zoom], [expected.yaw, expected.pitch, expected.zoom], 1e-12, key);
    }
  }
  // Bounds: the pitch stops at a quarter turn, the zoom at 0.5 and 8, the yaw wraps.
  let view = start;
  for (let i = 0; i < 40; i++) {
    view = g.keyTurn(g.keyTurn(g.keyTurn(view, 'ArrowUp'), '+'), 'ArrowRight');
  }
  near([view.pitch, view.zoom], [Math.PI / 2, 8], 1e-12, 'after many turns');
  assert.ok(view.yaw >= -Math.PI && view.yaw < Math.PI, `yaw ${view.yaw} wrapped`);
  for (let i = 0; i < 40; i++) {
    view = g.keyTurn(view, '-');
  }
  assert.equal(view.zoom, 0.5);
  const drags = [
    [[100, 0, 200], { yaw: Math.PI / 2, pitch: 0, zoom: 1 }],
    [[0, -100, 400], { yaw: 0, pitch: -Math.PI / 4, zoom: 1 }],
    [[0, 1e9, 100], { yaw: 0, pitch: Math.PI / 2, zoom: 1 }],
    [[NaN, 5, 100], start],
    [[5, 5, 0], start],
  ];
  for (const [[dx, dy, size], expected] of drags) {
    const got = g.dragTurn(start, dx, dy, size);
    near([got.yaw, got.pitch, got.zoom], [expected.yaw, expected.pitch, expected.zoom], 1e-12, `drag ${dx}, ${dy}, ${size}`);
  }
  const pinches = [[[100, 200], 2], [[100, 50], 0.5], [[100, 1e6], 8], [[0, 50], 1], [[100, NaN], 1]];
  for (const [[before, after], zoom] of pinches) {
    assert.equal(g.pinchZoom(start, before, after).zoom, zoom, `pinch ${before} to ${after}`);
  }
  // The wheel with Ctrl: 100 pixels a step of 1.25, a line 16 pixels, a page 400; a delta of
  // any size stops at the zoom's bounds, one that is not a number leaves the view as it was.
  const wheels = [[[-100, 0], 1.25], [[100, 0], 0.8], [[-100], 1.25], [[-25, 1], 1.25 ** 4], [[-1, 2], 1.25 ** 4],
    [[1e9, 0], 0.5], [[-1e300, 2], 8], [[Infinity, 0], 1], [[NaN, 0], 1], [[-100, 7], 1.25]];
  for (const [[deltaY, mode], zoom] of wheels) {
    near([g.wheelZoom(start, deltaY, mode).zoom], [zoom], 1e-12, `wheel ${deltaY} in mode ${mode}`);
  }
});

test('the view\'s words: the volume, and how far the solid reaches', () => {
  const mesh = g.surfaceMesh(pyramid);
  assert.deepEqual(g.meshExtent(mesh), [[10, 90], [-20, 40], [-35, 35]]);
  assert.equal(g.solidText('832 000 ΔE³ (CIELAB, D50), from rXYZ', g.meshExtent(mesh)),
    'The gamut\'s solid in CIELAB (D50): volume 832 000 ΔE³ (CIELAB, D50), from rXYZ; it reaches L* 10 to 90, ' +
    'a* -20 to 40, b* -35 to 35.');
  assert.equal(g.solidText(undefined, null), 'The gamut\'s solid in CIELAB (D50): volume not known.');
  const none = g.surfaceMesh({ ...pyramid, points: pyramid.points.map(() => null) });
  assert.equal(g.meshExtent(none), null);
});
