// The 3D gamut view on the page: the record's surface of the solid in CIELAB drawn with WebGL2,
// the reference gamuts (and a second profile's) as wireframes; turned by mouse, touch and keys,
// drawn only when something changed.
import {
  axes, dragTurn, keyTurn, meshColours, meshExtent, pinchZoom, project, solidText, startView, surfaceMesh, viewMatrix,
  viewRadius, wheelZoom,
} from './gamut3d.js';

const $ = (id) => document.getElementById(id);

const vertexSource = `#version 300 es
uniform mat4 view;
in vec3 lab;
in vec3 colour;
out vec3 shade;
out vec3 place;
void main() {
  gl_Position = view * vec4(lab, 1.0);
  shade = colour;
  place = gl_Position.xyz;
}`;
// A facet is shaded by how squarely it faces the viewer, so that the solid reads as one; lines
// are drawn flat.
const fragmentSource = `#version 300 es
precision mediump float;
uniform bool lit;
in vec3 shade;
in vec3 place;
out vec4 pixel;
void main() {
  vec3 facing = normalize(cross(dFdx(place), dFdy(place)));
  pixel = vec4(lit ? shade * (0.55 + 0.45 * abs(facing.z)) : shade, 1.0);
}`;

// A CSS colour as the page's style gives it (#rrggbb), as three numbers 0 to 1.
function styleColour(name, fallback) {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  const hex = /^#([0-9a-f]{6})$/i.exec(value)?.[1] ?? fallback;
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
}

// The GL program and its places, or a reason it could not be made.
function makeProgram(gl) {
  const shader = (kind, source) => {
    const made = gl.createShader(kind);
    gl.shaderSource(made, source);
    gl.compileShader(made);
    return made;
  };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, vertexSource));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, fragmentSource));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    return { failure: gl.getProgramInfoLog(program) || 'its shaders did not compile' };
  }
  return { program, view: gl.getUniformLocation(program, 'view'), lit: gl.getUniformLocation(program, 'lit'),
    lab: gl.getAttribLocation(program, 'lab'), colour: gl.getAttribLocation(program, 'colour') };
}

// One mesh's buffers: its positions, colours (the solid's only) and the indices of its
// triangles or edges.
function upload(gl, places, mesh, indices, colours = null) {
  const vao = gl.createVertexArray();
  const made = [];
  gl.bindVertexArray(vao);
  const buffer = (data, location) => {
    made.push(gl.createBuffer());
    gl.bindBuffer(gl.ARRAY_BUFFER, made[made.length - 1]);
    gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(location);
    gl.vertexAttribPointer(location, 3, gl.FLOAT, false, 0, 0);
  };
  buffer(mesh.positions, places.lab);
  if (colours) {
    buffer(colours, places.colour);
  }
  made.push(gl.createBuffer());
  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, made[made.length - 1]);
  gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indices, gl.STATIC_DRAW);
  gl.bindVertexArray(null);
  return { vao, made, count: indices.length };
}

// Lets go of one mesh's buffers, and of all of what was drawn before.
function releaseMesh(gl, mesh) {
  mesh.made.forEach((buffer) => gl.deleteBuffer(buffer));
  gl.deleteVertexArray(mesh.vao);
}

function release(gl, drawn) {
  for (const mesh of drawn ? [drawn.solid, drawn.axes, ...drawn.wires] : []) {
    releaseMesh(gl, mesh);
  }
}

// The axes as one mesh of three lines.
const axes3 = { positions: new Float32Array(axes.flatMap(({ from, to }) => [...from, ...to])),
  edges: Uint32Array.from([0, 1, 2, 3, 4, 5]) };

// The view's state: its canvas and context, what it shows and how it is turned. Made once, at
// the first surface; the page keeps the one canvas, whose context the browser limits.
let state = null;

function setUp() {
  const canvas = $('gamut3d-canvas');
  const gl = canvas.getContext('webgl2', { antialias: true, preserveDrawingBuffer: true });
  state = { canvas, gl, view: { ...startView }, scene: null, drawn: null, pending: false, pointers: new Map(), failure: null,
    warming: null, waited: 0, onScreen: false };
  if (!gl) {
    state.failure = 'this browser gives the page no WebGL2 here (it may be switched off, or lack a graphics driver)';
    return;
  }
  prepare();
  // The browser may take the context back (too many, a driver reset); the view says so and
  // draws again when it is given back.
  const lost = (yes) => {
    $('gamut3d-message').hidden = !yes;
    $('gamut3d-message').textContent = yes ? 'The 3D view is not drawn for now: the browser has taken back ' +
      'its graphics context. It is drawn again when the browser restores it.' : '';
  };
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault();
    state.drawn = null;
    lost(true);
  });
  canvas.addEventListener('webglcontextrestored', () => {
    prepare();
    lost(false);
    $('gamut3d-figure').toggleAttribute('aria-busy', Boolean(state.warming));
    if (state.scene) {
      state.drawn = buffers(state.scene);
      redraw();
    }
  });
  canvas.addEventListener('keydown', (event) => {
    const turned = keyTurn(state.view, event.key);
    if (turned) {
      event.preventDefault();
      turn(turned);
    }
  });
  canvas.addEventListener('pointerdown', (event) => {
    canvas.setPointerCapture(event.pointerId);
    state.pointers.set(event.pointerId, [event.clientX, event.clientY]);
  });
  const lift = (event) => state.pointers.delete(event.pointerId);
  canvas.addEventListener('pointerup', lift);
  canvas.addEventListener('pointercancel', lift);
  canvas.addEventListener('pointermove', (event) => {
    const before = state.pointers.get(event.pointerId);
    if (!before) {
      return;
    }
    const others = [...state.pointers].filter(([id]) => id !== event.pointerId).map(([, at]) => at);
    const now = [event.clientX, event.clientY];
    state.pointers.set(event.pointerId, now);
    if (others.length === 1) {
      const apart = (p) => Math.hypot(p[0] - others[0][0], p[1] - others[0][1]);
      turn(pinchZoom(state.view, apart(before), apart(now)));
    } else if (others.length === 0) {
      turn(dragTurn(state.view, now[0] - before[0], now[1] - before[1], canvas.clientWidth));
    }
  });
  // A plain wheel scrolls the page past the view; with Ctrl (or a trackpad's pinch) it zooms
  // the view instead of the page.
  canvas.addEventListener('wheel', (event) => {
    if (event.ctrlKey) {
      event.preventDefault();
      turn(wheelZoom(state.view, event.deltaY, event.deltaMode));
    }
  }, { passive: false });
  new ResizeObserver(redraw).observe(canvas);
  // Drawn only while on the screen (or about to be): a view below the first screen costs
  // nothing until it is scrolled to, and a software renderer's first frame is long.
  new IntersectionObserver((entries) => {
    state.onScreen = entries[entries.length - 1].isIntersecting;
    redraw();
  }, { rootMargin: '100px' }).observe(canvas);
}

function prepare() {
  const made = makeProgram(state.gl);
  state.places = made.failure ? null : made;
  state.failure = made.failure ? `its drawing could not be made (${made.failure})` : null;
  if (state.places) {
    state.warming = warmUp(state.gl, state.places);
    state.waited = 0;
  }
}

// A first drawing, off the canvas, of each kind the view makes: a software renderer prepares
// its drawing code then, away from the frame. The view waits for it without blocking.
function warmUp(gl, places) {
  const target = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, target);
  const samples = gl.getContextAttributes().antialias ? Math.min(4, gl.getParameter(gl.MAX_SAMPLES)) : 0;
  const attach = (format, point) => {
    const store = gl.createRenderbuffer();
    gl.bindRenderbuffer(gl.RENDERBUFFER, store);
    gl.renderbufferStorageMultisample(gl.RENDERBUFFER, samples, format, 4, 4);
    gl.framebufferRenderbuffer(gl.FRAMEBUFFER, point, gl.RENDERBUFFER, store);
    return store;
  };
  const stores = [attach(gl.RGBA8, gl.COLOR_ATTACHMENT0), attach(gl.DEPTH_COMPONENT24, gl.DEPTH_ATTACHMENT)];
  const mesh = { positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]) };
  const drawn = upload(gl, places, mesh, Uint32Array.from([0, 1, 2]), mesh.positions);
  gl.viewport(0, 0, 4, 4);
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  gl.enable(gl.DEPTH_TEST);
  gl.useProgram(places.program);
  gl.uniformMatrix4fv(places.view, false, [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
  gl.bindVertexArray(drawn.vao);
  gl.uniform1i(places.lit, 1);
  gl.drawElements(gl.TRIANGLES, 3, gl.UNSIGNED_INT, 0);
  gl.uniform1i(places.lit, 0);
  gl.disableVertexAttribArray(places.colour);
  for (const depth of [gl.LESS, gl.GREATER]) {
    gl.depthFunc(depth);
    gl.drawElements(gl.LINES, 2, gl.UNSIGNED_INT, 0);
  }
  gl.depthFunc(gl.LESS);
  gl.bindVertexArray(null);
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  const fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();
  releaseMesh(gl, drawn);
  stores.forEach((store) => gl.deleteRenderbuffer(store));
  gl.deleteFramebuffer(target);
  return fence;
}

function turn(view) {
  state.view = view;
  const degrees = (r) => Math.round((r * 180) / Math.PI);
  $('gamut3d-readout').textContent = `Turned ${degrees(view.yaw)}°, tipped ${degrees(view.pitch)}°, ` +
    `magnified ${view.zoom.toFixed(2)} ×`;
  redraw();
}

// Drawn at the next frame, once, however many turns came before it.
function redraw() {
  if (state && !state.pending) {
    state.pending = true;
    requestAnimationFrame(render);
  }
}

function buffers(scene) {
  const { gl, places } = state;
  if (!places) {
    return null;
  }
  return {
    solid: upload(gl, places, scene.solid, scene.solid.triangles, scene.solid.colours),
    wires: scene.wires.map((wire) => ({ ...upload(gl, places, wire.mesh, wire.mesh.edges), colour: wire.colour })),
    axes: upload(gl, places, axes3, axes3.edges),
  };
}

function render() {
  state.pending = false;
  const { gl, canvas, places, drawn, scene } = state;
  if (!drawn || !places || gl.isContextLost() || !state.onScreen) {
    return;
  }
  const ratio = Math.min(window.devicePixelRatio || 1, 2);
  const width = Math.max(1, Math.min(2048, Math.round(canvas.clientWidth * ratio)));
  const height = Math.max(1, Math.min(2048, Math.round(canvas.clientHeight * ratio)));
  const resized = canvas.width !== width || canvas.height !== height;
  if (resized) {
    canvas.width = width;
    canvas.height = height;
  }
  // The first drawing waits for the renderer's preparation, and for a frame after the canvas
  // is sized, each of which a software renderer takes long over; never more than a second.
  if (state.warming) {
    state.waited += 1;
    const ready = gl.getSyncParameter(state.warming, gl.SYNC_STATUS) === gl.SIGNALED || state.waited > 60;
    if (resized || !ready) {
      redraw();
      return;
    }
    gl.deleteSync(state.warming);
    state.warming = null;
    canvas.style.visibility = '';
    $('gamut3d-figure').removeAttribute('aria-busy');
  }
  const matrix = viewMatrix(state.view, scene.radius, width / height);
  gl.viewport(0, 0, width, height);
  const background = styleColour('--panel', 'ffffff');
  gl.clearColor(...background, 1);
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  gl.enable(gl.DEPTH_TEST);
  gl.useProgram(places.program);
  gl.uniformMatrix4fv(places.view, false, matrix);
  const draw = (mesh, mode, colour = null) => {
    gl.bindVertexArray(mesh.vao);
    if (colour) {
      gl.disableVertexAttribArray(places.colour);
      gl.vertexAttrib3f(places.colour, ...colour);
    }
    gl.drawElements(mode, mesh.count, gl.UNSIGNED_INT, 0);
  };
  gl.uniform1i(places.lit, 1);
  draw(drawn.solid, gl.TRIANGLES);
  gl.uniform1i(places.lit, 0);
  draw(drawn.axes, gl.LINES, styleColour('--axis', '767676'));
  // Each wireframe in its colour where it is in front of the solid, fainter where behind it.
  const faint = (colour) => colour.map((c, i) => c * 0.4 + background[i] * 0.6);
  for (const wire of drawn.wires) {
    gl.depthFunc(gl.LESS);
    draw(wire, gl.LINES, wire.colour);
    gl.depthFunc(gl.GREATER);
    gl.depthMask(false);
    draw(wire, gl.LINES, faint(wire.colour));
    gl.depthMask(true);
  }
  gl.depthFunc(gl.LESS);
  gl.bindVertexArray(null);
  placeLabels(matrix);
  canvas.dataset.frames = String(Number(canvas.dataset.frames ?? 0) + 1);
}

// The axes' names, as text over the canvas at the axes' ends.
function placeLabels(matrix) {
  const holder = $('gamut3d-labels');
  if (holder.childElementCount !== axes.length) {
    holder.replaceChildren(...axes.map(({ name }) => Object.assign(document.createElement('span'), { textContent: name })));
  }
  axes.forEach(({ label }, i) => {
    const [x, y] = project(matrix, label);
    const span = holder.children[i];
    span.style.left = `${((x + 1) / 2) * 100}%`;
    span.style.top = `${((1 - y) / 2) * 100}%`;
    span.hidden = Math.abs(x) > 1 || Math.abs(y) > 1;
  });
}

// Each surface's mesh and colours, made once: a switch turned draws the same surfaces again.
const meshes = new WeakMap();
function meshOf(surface) {
  if (!surface || typeof surface !== 'object') {
    return null;
  }
  if (!meshes.has(surface)) {
    const mesh = surfaceMesh(surface);
    meshes.set(surface, mesh && { ...mesh, colours: null });
  }
  return meshes.get(surface);
}

export function clearGamut3d() {
  $('gamut3d-figure').hidden = true;
  $('gamut3d-text').textContent = '';
  $('gamut3d-readout').textContent = '';
  $('gamut3d-legend').replaceChildren();
  if (state) {
    release(state.gl, state.drawn);
    state.scene = null;
    state.drawn = null;
  }
}

// Draws the solid of `surface` (the record's gamut.boundary.surface) with `wires`, each
// { surface, colour: a style's colour name, name }, as wireframes named in the legend; `volume` is the summary's
// words for its volume. Returns whether there was a surface to show.
export function drawGamut3d(surface, wires, volume) {
  const solid = meshOf(surface);
  if (!solid) {
    clearGamut3d();
    return false;
  }
  if (!state) {
    setUp();
  }
  const shown = wires.map((wire) => ({ ...wire, mesh: meshOf(wire.surface) })).filter((wire) => wire.mesh);
  solid.colours ??= meshColours(solid.positions);
  const scene = { solid, wires: shown.map(({ mesh, colour }) => ({ mesh, colour: styleColour(colour, '6b6b6b') })),
    radius: viewRadius([solid, ...shown.map((wire) => wire.mesh)]) };
  const names = shown.map((wire) => wire.name);
  $('gamut3d-legend').replaceChildren(...shown.map(({ name, colour }) => {
    const item = document.createElement('li');
    item.textContent = name;
    item.style.setProperty('--swatch', `var(${colour})`);
    return item;
  }));
  $('gamut3d-text').textContent = solidText(volume, meshExtent(solid)) +
    (names.length > 0 ? ` Drawn with it as wireframes: ${names.join(', ')}.` : '') +
    (solid.dropped > 0 ? ` ${solid.dropped} of its surface points are not numbers and are left out.` : '');
  $('gamut3d-message').hidden = state.failure === null;
  $('gamut3d-message').textContent = state.failure ? `The 3D view is not drawn: ${state.failure}.` : '';
  $('gamut3d-canvas').hidden = state.failure !== null;
  // Shown once its drawing is ready: a canvas composited while the renderer still prepares
  // would hold up the page's frame.
  $('gamut3d-canvas').style.visibility = state.warming ? 'hidden' : '';
  $('gamut3d-figure').toggleAttribute('aria-busy', Boolean(state.warming));
  $('gamut3d-labels').hidden = state.failure !== null;
  $('gamut3d-figure').hidden = false;
  if (state.failure === null) {
    release(state.gl, state.drawn);
    state.scene = scene;
    state.drawn = buffers(scene);
    redraw();
  }
  return true;
}
