// The 3D gamut view in a real browser (Debian's chromium, headless, through puppeteer-core):
// drawn with WebGL2 (its pixels read back), turned by keys, mouse and touch, the references as
// wireframes, hostile surfaces kept in frame, a message where there is no WebGL2: on surfaces
// written out here in the record's own form, given to the records as the worker hands them to
// the page; then the sample as the core gives it, against velunor-check --json's record.
//   node gamut3d_test.mjs PAGE.html CHROMIUM UNIT_TESTS_FOLDER VELUNOR_CHECK SAMPLE
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { checks, launch, spheroid, watchRequests } from './browser.mjs';

const [pagePath, chromium, unitFolder, velunorCheck, sample] = process.argv.slice(2);
const { buildProfile, tag } = await import(pathToFileURL(path.resolve(unitFolder, 'profile_builder.js')).href);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-gamut3d-'));
const { failures, fail, check, same } = checks();

const write = (name, built) => {
  const file = path.join(work, name);
  fs.writeFileSync(file, built.bytes);
  return file;
};
const primaries = [
  { sig: 'rXYZ', data: tag.xyz(0.4361, 0.2225, 0.0139) },
  { sig: 'gXYZ', data: tag.xyz(0.3851, 0.7169, 0.0971) },
  { sig: 'bXYZ', data: tag.xyz(0.1431, 0.0606, 0.7141) },
];
const rgb = write('rgb.icc', buildProfile({ tags: [
  { sig: 'desc', data: tag.desc('Test RGB') }, { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) }, ...primaries,
  { sig: 'rTRC', data: tag.gamma(2.2) }, { sig: 'gTRC', same: 5 }, { sig: 'bTRC', same: 5 }] }));
const rgb18 = write('rgb18.icc', buildProfile({ tags: [
  { sig: 'desc', data: tag.desc('Test RGB 1.8') }, { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) }, ...primaries,
  { sig: 'rTRC', data: tag.gamma(1.8) }, { sig: 'gTRC', same: 5 }, { sig: 'bTRC', same: 5 }] }));
const grey = write('grey.icc', buildProfile({ space: 'GRAY', tags: [
  { sig: 'desc', data: tag.desc('Test grey') }, { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) },
  { sig: 'kTRC', data: tag.gamma(1.8) }] }));

const solid = spheroid(13, 24, 45, 60);
const reference = spheroid(9, 16, 48, 95);
// Values no view could hold, and points that are not numbers.
const hostile = { ...solid, points: solid.points.map(([L, a, b], i) => (i % 7 === 3 ? ['x', null, b]
  : [L > 50 ? 1e300 : -1e300, a * 1e300, b === 0 ? b : -b * 1e300])) };

const { browser } = await launch(chromium, ['--enable-unsafe-swiftshader']);

// Opens the page with `fixture` ({ solid, reference } surfaces) given to every record that has
// a gamut (a grey one's line too, which the page must not draw), in place of its own; null
// leaves the records as they are; `webgl` false takes WebGL2 away from the page.
async function open(fixture, webgl = true) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.requests = watchRequests(page);
  await page.evaluateOnNewDocument((given, gl) => {
    const Original = window.Worker;
    window.Worker = class extends Original {
      set onmessage(handler) {
        super.onmessage = (event) => {
          const record = event.data?.views?.record;
          if (given && record?.gamut) {
            record.gamut.boundary = { ...record.gamut.boundary, surface: given.solid };
            for (const r of record.references ?? []) {
              r.boundary = { ...r.boundary, surface: given.reference };
            }
          }
          handler(event);
        };
      }
    };
    if (!gl) {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
      };
    }
  }, fixture, webgl);
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  return page;
}

async function give(page, file, how = 'choose', scrolled = true) {
  if (how === 'choose') {
    await (await page.$('#file')).uploadFile(file);
  } else {
    await page.evaluate((bytes, name) => {
      const data = new DataTransfer();
      data.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], name));
      document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
    }, fs.readFileSync(file).toString('base64'), path.basename(file));
  }
  await page.waitForFunction((name) => ['done', 'failed'].includes(document.body.dataset.state) &&
    document.getElementById('status').textContent.includes(name), { timeout: 60000 }, path.basename(file));
  if (scrolled) {
    await settle(page);
  }
}

// Waits until the view has drawn every frame asked of it: its first once the browser has
// prepared its drawing (the figure busy until then).
const settle = async (page) => {
  // The view draws only on the screen, as a user scrolled to it sees it.
  await page.evaluate(() => document.getElementById('gamut3d-figure').scrollIntoView({ block: 'center' }));
  await page.waitForFunction(() => !document.getElementById('gamut3d-figure').hasAttribute('aria-busy'),
    { timeout: 10000, polling: 20 });
  await page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 30)));
  }));
};

// The canvas read back: how many pixels differ from its corner (the background), how many are
// of a strong colour, and a digest of them all; null when there is no WebGL2 context.
const pixels = (page) => page.evaluate(() => {
  const canvas = document.getElementById('gamut3d-canvas');
  const gl = canvas.getContext('webgl2');
  if (!gl || canvas.width < 2) {
    return null;
  }
  const { width, height } = canvas;
  const data = new Uint8Array(width * height * 4);
  gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, data);
  let marked = 0;
  let coloured = 0;
  let digest = 0;
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
    marked += Math.max(Math.abs(r - data[0]), Math.abs(g - data[1]), Math.abs(b - data[2])) > 24 ? 1 : 0;
    coloured += Math.max(r, g, b) - Math.min(r, g, b) > 60 ? 1 : 0;
    digest = (digest * 31 + r * 7 + g * 3 + b) >>> 0;
  }
  return { share: marked / (width * height), coloured: coloured / (width * height), digest, frames: Number(canvas.dataset.frames) };
});

const shown = (page) => page.evaluate(() => ({
  figure: !document.getElementById('gamut3d-figure').hidden,
  canvas: !document.getElementById('gamut3d-canvas').hidden,
  message: document.getElementById('gamut3d-message').hidden ? null : document.getElementById('gamut3d-message').textContent,
  text: document.getElementById('gamut3d-text').textContent,
  readout: document.getElementById('gamut3d-readout').textContent,
  legend: [...document.querySelectorAll('#gamut3d-legend li')].map((li) => [li.textContent,
    li.style.getPropertyValue('--swatch') && getComputedStyle(li).getPropertyValue('--swatch').trim()]),
  labels: [...document.querySelectorAll('#gamut3d-labels span')].filter((s) => !s.hidden).map((s) => s.textContent),
  label: document.getElementById('gamut3d-canvas').getAttribute('aria-label'),
  focusable: document.getElementById('gamut3d-canvas').tabIndex === 0,
}));

// Chosen: the solid drawn, in colour, with its axes named and its words.
const page = await open({ solid, reference });
// Below the first screen it is not drawn until scrolled to.
await give(page, rgb, 'choose', false);
await new Promise((resolve) => setTimeout(resolve, 300));
same(await page.evaluate(() => [window.scrollY, document.getElementById('gamut3d-canvas').dataset.frames ?? null]),
  [0, null], 'not drawn below the first screen');
await settle(page);
let view = await shown(page);
same([view.figure, view.canvas, view.message, view.focusable], [true, true, null, true], 'the 3D view shown, focusable');
check(/^The gamut's solid in CIELAB \(D50\): volume [\d\u2009]+ ΔE³ \(CIELAB, D50\), from rXYZ; it reaches L\* 5 to 95, a\* -60 to 60, b\* -60 to 60\.$/
  .test(view.text), `the view's words: ${view.text}`);
same(view.labels.sort(), ['L*', 'a*', 'b*'], 'the axes named');
check(/turn/.test(view.label) && /zoom/.test(view.label), `the canvas' label: ${view.label}`);
const first = await pixels(page);
if (first === null) {
  fail('the test browser gives no WebGL2: the 3D view could not be drawn');
} else {
  check(first.frames >= 1, `frames drawn: ${first.frames}`);
  check(first.share > 0.15 && first.share < 0.9, `the solid covers part of the canvas: ${first.share}`);
  check(first.coloured > 0.05, `the solid is drawn in its colours: ${first.coloured}`);

  // Keyboard: the arrows turn it, + and - zoom, Home turns it back; each only when focused.
  await page.focus('#gamut3d-canvas');
  for (let i = 0; i < 3; i++) {
    await page.keyboard.press('ArrowRight');
  }
  await settle(page);
  const turned = await pixels(page);
  view = await shown(page);
  check(turned.digest !== first.digest, 'the arrow keys turn the view');
  same(view.readout, 'Turned -4°, tipped 26°, magnified 1.00 ×', 'the readout after three turns right');
  await page.keyboard.press('+');
  await page.keyboard.press('+');
  await settle(page);
  const larger = await pixels(page);
  check(larger.share > turned.share * 1.3, `+ magnifies: ${turned.share} to ${larger.share}`);
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press('-');
  }
  await settle(page);
  const smaller = await pixels(page);
  check(smaller.share < turned.share * 0.8, `- makes it smaller: ${turned.share} to ${smaller.share}`);
  const framesBefore = smaller.frames;
  await page.keyboard.press('Home');
  await settle(page);
  const home = await pixels(page);
  same(home.digest, first.digest, 'Home turns it back to where it started');
  check(home.frames === framesBefore + 1, `one frame for one key: ${framesBefore} then ${home.frames}`);
  // Nothing drawn while nothing changes.
  await new Promise((resolve) => setTimeout(resolve, 300));
  same((await pixels(page)).frames, home.frames, 'no frames drawn while the view is still');

  // The mouse drags it round; a finger too.
  const box = await (await page.$('#gamut3d-canvas')).boundingBox();
  const [cx, cy] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 60, cy + 30, { steps: 5 });
  await page.mouse.up();
  await settle(page);
  const dragged = await pixels(page);
  check(dragged.digest !== home.digest, 'a mouse drag turns the view');
  check(/^Turned -?\d+°, tipped -?\d+°/.test((await shown(page)).readout), 'the readout after a drag');
  await page.touchscreen.touchStart(cx, cy);
  await page.touchscreen.touchMove(cx - 80, cy);
  await page.touchscreen.touchEnd();
  await settle(page);
  const afterTouch = await pixels(page);
  check(afterTouch.digest !== dragged.digest, 'a finger\'s drag turns the view');
  // Two fingers moving apart zoom in, coming together zoom out again.
  const session = await page.createCDPSession();
  const fingers = async (type, apart) => session.send('Input.dispatchTouchEvent', { type,
    touchPoints: type === 'touchEnd' ? [] : [{ x: cx - apart, y: cy, id: 1 }, { x: cx + apart, y: cy, id: 2 }] });
  const zoomOf = async () => Number(/magnified ([\d.]+) ×/.exec((await shown(page)).readout)?.[1]);
  const before = await zoomOf();
  await fingers('touchStart', 20);
  await fingers('touchMove', 40);
  await fingers('touchEnd');
  await settle(page);
  const pinched = await zoomOf();
  check(pinched > before * 1.5, `a pinch apart magnifies: ${before} to ${pinched}`);
  await fingers('touchStart', 40);
  await fingers('touchMove', 20);
  await fingers('touchEnd');
  await settle(page);
  const unpinched = await zoomOf();
  check(unpinched < pinched / 1.5, `a pinch together makes it smaller: ${pinched} to ${unpinched}`);
  // The wheel with Ctrl zooms the view, not the page; without it, it leaves the view alone.
  await page.mouse.move(cx, cy);
  await page.keyboard.down('Control');
  await page.mouse.wheel({ deltaY: -200 });
  await page.keyboard.up('Control');
  await settle(page);
  const wheeled = await zoomOf();
  check(Math.abs(wheeled - unpinched * 1.5625) < 0.02, `Ctrl and the wheel magnify: ${unpinched} to ${wheeled}`);
  same(await page.evaluate(() => window.visualViewport.scale), 1, 'the page itself not zoomed');
  await page.mouse.wheel({ deltaY: -200 });
  await settle(page);
  same(await zoomOf(), wheeled, 'the wheel alone leaves the zoom');
  await page.focus('#gamut3d-canvas');
  await page.keyboard.press('Home');
  await settle(page);
  const touched = await pixels(page);

  // A reference's switch draws it as a wireframe, larger than the solid here.
  await page.click('#reference-0');
  await settle(page);
  const wired = await pixels(page);
  view = await shown(page);
  check(wired.share > touched.share, `the wireframe drawn: ${touched.share} to ${wired.share}`);
  check(view.text.endsWith('Drawn with it as wireframes: sRGB.'), `the words name the wireframe: ${view.text}`);
  same(view.legend, [['sRGB', (await page.evaluate(() => getComputedStyle(document.documentElement)
    .getPropertyValue('--reference-0').trim()))]], 'the legend names the wireframe in its colour');
  await page.click('#reference-0');
  await settle(page);
  same((await pixels(page)).digest, touched.digest, 'the switch turned off takes the wireframe away');

  // The context taken back: a message until it is restored, then the same picture again.
  await page.evaluate(() => {
    window.loseContext = document.getElementById('gamut3d-canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
    window.loseContext.loseContext();
  });
  await page.waitForFunction(() => !document.getElementById('gamut3d-message').hidden, { timeout: 10000 });
  same((await shown(page)).message, 'The 3D view is not drawn for now: the browser has taken back its graphics ' +
    'context. It is drawn again when the browser restores it.', 'a lost context says so');
  await page.evaluate(() => window.loseContext.restoreContext());
  await page.waitForFunction(() => document.getElementById('gamut3d-message').hidden, { timeout: 10000 });
  await settle(page);
  same((await pixels(page)).digest, touched.digest, 'a restored context draws the same picture');

  // Dropped: another profile's view replaces the first; a grey one has no solid to show.
  await give(page, rgb18, 'drop');
  same((await shown(page)).figure, true, 'a dropped profile\'s 3D view');
  check((await pixels(page)).share > 0.1, 'a dropped profile\'s solid drawn');
  await give(page, grey, 'drop');
  same((await shown(page)).figure, false, 'a grey profile reaches a line: no 3D view');
}
same(page.errors, [], 'no script errors');
same(page.requests.filter((url) => url !== pageUrl), [], 'nothing fetched');
await page.close();

// Hostile values: held in the frame, the points that are not numbers left out.
const wild = await open({ solid: hostile, reference });
await give(wild, rgb);
view = await shown(wild);
same([view.figure, view.canvas], [true, true], 'a hostile surface\'s view');
check(/it reaches L\* -20 to 120, a\* -200 to 200, b\* -200 to 200\. 45 of its surface points are not numbers and are left out\.$/
  .test(view.text), `a hostile surface's words: ${view.text}`);
const wildPixels = await pixels(wild);
check(wildPixels !== null && wildPixels.share > 0.1 && wildPixels.share < 0.95, `a hostile surface drawn in frame: ${wildPixels?.share}`);
same(wild.errors, [], 'no script errors on a hostile surface');
await wild.close();

// Without WebGL2: the message in the view's place, the words still there.
const bare = await open({ solid, reference }, false);
await give(bare, rgb);
view = await shown(bare);
same([view.figure, view.canvas, view.message], [true, false, 'The 3D view is not drawn: this browser gives the page no ' +
  'WebGL2 here (it may be switched off, or lack a graphics driver).'], 'without WebGL2, a message');
check(view.text.startsWith('The gamut\'s solid in CIELAB (D50): volume '), 'without WebGL2, the words');
same(bare.errors, [], 'no script errors without WebGL2');
await bare.close();

// The sample as the core gives it: its own surface drawn, in the words its record gives, or,
// where the record has no surface, no 3D view.
const { gamutTexts, spectralLocus } = await import(pathToFileURL(path.resolve(unitFolder, '../../../web/figures.js')).href);
const geometry = await import(pathToFileURL(path.resolve(unitFolder, '../../../web/gamut3d.js')).href);
const locus = spectralLocus(fs.readFileSync(path.resolve(unitFolder, '../../../web/cie1931-2deg-5nm.csv'), 'utf8'));
const record = JSON.parse(spawnSync(velunorCheck, ['--json', '--boundary', sample], { encoding: 'utf8' }).stdout);
const surface = record.gamut?.boundary?.surface ?? null;
const own = await open(null);
await give(own, sample);
view = await shown(own);
if (surface) {
  same([view.figure, view.canvas, view.text], [true, true, geometry.solidText(gamutTexts(record, {}, locus)[0],
    geometry.meshExtent(geometry.surfaceMesh(surface)))], 'the sample\'s own solid and its words');
  const drawn = await pixels(own);
  check(drawn !== null && drawn.share > 0.1 && drawn.coloured > 0.03, `the sample's own solid drawn: ${JSON.stringify(drawn)}`);
} else {
  same(view.figure, false, 'a record without a surface has no 3D view');
}
same(own.errors, [], 'no script errors on the sample');
await own.close();

await browser.close();
if (failures.length > 0) {
  console.error(`${failures.length} 3D view checks failed`);
  process.exit(1);
}
console.log('3D view: drawn, turned by keys, mouse, wheel and touch, wireframes, a lost context, hostile values and no WebGL2 checked');
