// The 3D gamut view's geometry, without a document: the record's surface grid as triangles and
// wireframe edges in a bounded CIELAB frame, display colours, the view's matrix and its turns.

// The frame the view holds: a value outside it is drawn at its edge, so that no hostile figure
// can stretch the view.
export const labFrame = { lightness: [-20, 120], chroma: 200 };
// The most surface points drawn of one grid (the core's grids are far smaller).
export const mostSurfacePoints = 1 << 18;
// The view turns about this point, mid-grey.
export const labCentre = [50, 0, 0];

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

// One point as [L, a, b] clamped into the frame, or null when it is not three finite numbers.
export function clampLab(point) {
  if (!Array.isArray(point) || point.length !== 3 || !point.every((v) => typeof v === 'number' && Number.isFinite(v))) {
    return null;
  }
  const [L, a, b] = point;
  const { lightness, chroma } = labFrame;
  return [clamp(L, lightness[0], lightness[1]), clamp(a, -chroma, chroma), clamp(b, -chroma, chroma)];
}

// The grid's shape, or null when the surface is not one: `rows` from pole to pole (at least 2),
// `columns` round the hue circle (at least 3), and exactly rows × columns points.
function gridShape(surface) {
  if (!surface || typeof surface !== 'object') {
    return null;
  }
  const { rows, columns, points } = surface;
  const count = (n, least) => Number.isInteger(n) && n >= least;
  if (!count(rows, 2) || !count(columns, 3) || rows * columns > mostSurfacePoints || !Array.isArray(points) ||
    points.length !== rows * columns) {
    return null;
  }
  return { rows, columns };
}

// The surface ({ rows, columns, points }, row-major, row 0 the bottom pole) as a mesh: the
// points clamped (`positions`, L a b each), the triangles between neighbouring rows with the
// columns wrapped, and the wireframe's edges: every row's ring and every column's meridian, at
// most `rings` rings and `meridians` meridians. A triangle or edge with a point that is not a
// number, or whose corners coincide (at a pole), is left out; `dropped` counts the points that
// are not numbers, `usable` marks the others. Null when the surface is not a grid.
export function surfaceMesh(surface, rings = 16, meridians = 24) {
  const shape = gridShape(surface);
  if (!shape) {
    return null;
  }
  const { rows, columns } = shape;
  const positions = new Float32Array(rows * columns * 3);
  const usable = new Uint8Array(rows * columns);
  let dropped = 0;
  surface.points.forEach((point, i) => {
    const lab = clampLab(point);
    if (lab) {
      positions.set(lab, i * 3);
      usable[i] = 1;
    } else {
      dropped += 1;
    }
  });
  const same = (i, j) => positions[i * 3] === positions[j * 3] && positions[i * 3 + 1] === positions[j * 3 + 1] &&
    positions[i * 3 + 2] === positions[j * 3 + 2];
  const triangles = [];
  const triangle = (i, j, k) => {
    if (usable[i] && usable[j] && usable[k] && !same(i, j) && !same(j, k) && !same(i, k)) {
      triangles.push(i, j, k);
    }
  };
  const edges = [];
  const edge = (i, j) => {
    if (usable[i] && usable[j] && !same(i, j)) {
      edges.push(i, j);
    }
  };
  const at = (row, column) => row * columns + (column % columns);
  const ringStep = Math.max(1, Math.ceil((rows - 1) / rings));
  const meridianStep = Math.max(1, Math.ceil(columns / meridians));
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) {
      if (row + 1 < rows) {
        triangle(at(row, column), at(row, column + 1), at(row + 1, column + 1));
        triangle(at(row, column), at(row + 1, column + 1), at(row + 1, column));
        if (column % meridianStep === 0) {
          edge(at(row, column), at(row + 1, column));
        }
      }
      if (row % ringStep === 0 || row === rows - 1) {
        edge(at(row, column), at(row, column + 1));
      }
    }
  }
  return { rows, columns, positions, usable, triangles: Uint32Array.from(triangles), edges: Uint32Array.from(edges),
    dropped };
}

// CIELAB (D50) to display sRGB, each 0 to 1, clipped: the solid's own colour at each point.
// The matrix takes XYZ (D50) to linear sRGB through Bradford's adaptation to D65.
const d50 = [0.9642, 1, 0.8249];
const toSrgb = [
  [3.1338561, -1.6168667, -0.4906146],
  [-0.9787684, 1.9161415, 0.033454],
  [0.0719453, -0.2289914, 1.4052427],
];
export function labToSrgb([L, a, b]) {
  const fy = (L + 16) / 116;
  const f = [fy + a / 500, fy, fy - b / 200];
  const xyz = f.map((t, i) => d50[i] * (t > 6 / 29 ? t ** 3 : 3 * (6 / 29) ** 2 * (t - 4 / 29)));
  return toSrgb.map((row) => {
    const linear = clamp(row[0] * xyz[0] + row[1] * xyz[1] + row[2] * xyz[2], 0, 1);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * linear ** (1 / 2.4) - 0.055;
  });
}

// The colours of a mesh's positions, RGB each.
export function meshColours(positions) {
  const colours = new Float32Array(positions.length);
  for (let i = 0; i < positions.length; i += 3) {
    colours.set(labToSrgb([positions[i], positions[i + 1], positions[i + 2]]), i);
  }
  return colours;
}

// How far the view must reach from the centre to hold every position and the axes' names
// (at a*, b* ±110): never beyond the frame's corner.
export function viewRadius(meshes) {
  let most = 110;
  for (const { positions, usable } of meshes) {
    for (let i = 0; i < positions.length; i += 3) {
      most = usable[i / 3] === 0 ? most : Math.max(most, Math.hypot(positions[i] - labCentre[0], positions[i + 1], positions[i + 2]));
    }
  }
  return most * 1.05;
}

// The view: turned by `yaw` about the L* axis and tipped by `pitch` towards the viewer
// (radians), magnified by `zoom`.
export const startView = { yaw: -0.6, pitch: 0.45, zoom: 1 };
const mostPitch = Math.PI / 2;
const zoomRange = [0.5, 8];
const turnStep = Math.PI / 18; // 10 degrees a key press
const zoomStep = 1.25;

// The view kept within its bounds: the yaw wrapped, the pitch and zoom clamped; a value that is
// not a number takes the start view's.
export function boundedView({ yaw, pitch, zoom }) {
  const ok = (v) => typeof v === 'number' && Number.isFinite(v);
  const turn = ok(yaw) ? yaw : startView.yaw;
  return {
    yaw: turn - 2 * Math.PI * Math.floor((turn + Math.PI) / (2 * Math.PI)),
    pitch: clamp(ok(pitch) ? pitch : startView.pitch, -mostPitch, mostPitch),
    zoom: clamp(ok(zoom) && zoom > 0 ? zoom : startView.zoom, zoomRange[0], zoomRange[1]),
  };
}

// What a key does to the view, or null for a key the view does not take.
const keyActions = {
  ArrowLeft: ['yaw', -turnStep], ArrowRight: ['yaw', turnStep], ArrowUp: ['pitch', turnStep],
  ArrowDown: ['pitch', -turnStep], '+': ['zoom', zoomStep], '=': ['zoom', zoomStep], '-': ['zoom', 1 / zoomStep],
  _: ['zoom', 1 / zoomStep],
};
export function keyTurn(view, key) {
  if (key === 'Home') {
    return { ...startView };
  }
  const action = keyActions[key];
  if (!action) {
    return null;
  }
  const [what, by] = action;
  return boundedView({ ...view, [what]: what === 'zoom' ? view.zoom * by : view[what] + by });
}

// A drag of (dx, dy) pixels over a view `size` pixels across turns it half a turn a width.
export function dragTurn(view, dx, dy, size) {
  if (![dx, dy, size].every(Number.isFinite) || size <= 0) {
    return boundedView(view);
  }
  return boundedView({ ...view, yaw: view.yaw + (Math.PI * dx) / size, pitch: view.pitch + (Math.PI * dy) / size });
}

// Two fingers moving apart from `before` to `after` pixels zoom by their ratio.
export function pinchZoom(view, before, after) {
  return before > 0 && after > 0 ? boundedView({ ...view, zoom: (view.zoom * after) / before }) : boundedView(view);
}

// A wheel turned with Ctrl held (as a trackpad's pinch comes) zooms, 100 pixels of it a key's
// step; `mode` is the event's deltaMode (pixels, lines or pages). The steps are bounded, so that
// no delta, however large, gives a zoom of 0 or infinity.
export function wheelZoom(view, deltaY, mode = 0) {
  const pixels = deltaY * ([1, 16, 400][mode] ?? 1);
  if (!Number.isFinite(pixels)) {
    return boundedView(view);
  }
  const steps = clamp(-pixels / 100, -40, 40);
  return boundedView({ ...view, zoom: view.zoom * zoomStep ** steps });
}

// The matrix (column-major, as WebGL takes it) from CIELAB to clip space: a* to the right and
// L* up before the turn, b* away from the viewer; orthographic, the view's radius the frame at
// zoom 1, depth scaled by the radius so that nothing within it is ever clipped. `aspect` is the
// canvas' width over its height.
export function viewMatrix(view, radius, aspect = 1) {
  const { yaw, pitch, zoom } = boundedView(view);
  const reach = Number.isFinite(radius) && radius > 0 ? radius : 110;
  const ratio = Number.isFinite(aspect) && aspect > 0 ? aspect : 1;
  const [cy, sy, cp, sp] = [Math.cos(yaw), Math.sin(yaw), Math.cos(pitch), Math.sin(pitch)];
  // Scene axes: x = a*, y = L* − 50, z = −b*. The turn: yaw about y, then pitch about x.
  const rows = [
    [cy, 0, sy],
    [sp * sy, cp, -sp * cy],
    [-cp * sy, sp, cp * cy],
  ];
  const scale = zoom / reach;
  const factors = [ratio > 1 ? scale / ratio : scale, ratio > 1 ? scale : scale * ratio, -1 / reach];
  const m = new Float32Array(16);
  rows.forEach(([x, y, z], row) => {
    const f = factors[row];
    m[row] = y * f; // L*
    m[4 + row] = x * f; // a*
    m[8 + row] = -z * f; // b*
    m[12 + row] = -labCentre[0] * y * f;
  });
  m[15] = 1;
  return m;
}

// The clip-space position of a CIELAB point under a matrix: [x, y, depth], each −1 to 1 in view.
export function project(matrix, [L, a, b]) {
  return [0, 1, 2].map((row) => matrix[row] * L + matrix[4 + row] * a + matrix[8 + row] * b + matrix[12 + row]);
}

// The axes drawn: each a line through the centre's plane, with its name at the positive end.
export const axes = [
  { name: 'L*', from: [0, 0, 0], to: [100, 0, 0], label: [106, 0, 0] },
  { name: 'a*', from: [50, -100, 0], to: [50, 100, 0], label: [50, 110, 0] },
  { name: 'b*', from: [50, 0, -100], to: [50, 0, 100], label: [50, 0, 110] },
];

// The least and greatest L*, a* and b* of a mesh's usable points, as [[low, high], ...];
// null for none.
export function meshExtent({ positions, usable }) {
  const extent = [0, 1, 2].map(() => [Infinity, -Infinity]);
  let any = false;
  for (let i = 0; i < positions.length; i += 3) {
    if (usable[i / 3] === 0) {
      continue;
    }
    any = true;
    for (let k = 0; k < 3; k++) {
      extent[k][0] = Math.min(extent[k][0], positions[i + k]);
      extent[k][1] = Math.max(extent[k][1], positions[i + k]);
    }
  }
  return any ? extent : null;
}

// The view's words for those who cannot see it: the solid's volume (the summary's words) and
// how far it reaches.
export function solidText(volumeText, extent) {
  const range = ([low, high]) => `${low.toFixed(0)} to ${high.toFixed(0)}`;
  const reach = extent ? `; it reaches L* ${range(extent[0])}, a* ${range(extent[1])}, b* ${range(extent[2])}` : '';
  return `The gamut's solid in CIELAB (D50): volume ${volumeText ?? 'not known'}${reach}.`;
}
