// The page's colour views in a real browser (Debian's chromium, headless, through
// puppeteer-core), on profiles this test builds: the reference triangles against profiles of
// each reference in both views, the diagram's captions, primaries far outside or without a
// chromaticity, the summary's white, gamut and header lines, the contrast of text and lines in
// both themes, the page at a phone's width, the curves named and grouped, the LUT curves, and
// the markers beside the report's misleading lines; then, given them, every profile of Debian's
// colour packages against its record from velunor-check --json.
//   node colour_test.mjs PAGE.html CHROMIUM UNIT_TESTS_FOLDER [VELUNOR_CHECK PROFILE_LIST]
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { checks, launch } from './browser.mjs';

const [pagePath, chromium, unitFolder, velunorCheck, profileList] = process.argv.slice(2);
const { buildProfile, tag, bytes, sig, be32 } = await import(pathToFileURL(path.resolve(unitFolder, 'profile_builder.js')).href);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-colour-'));
const { failures, check, same } = checks();

// ---- Colour worked out here, apart from the core: XYZ from xy, 3 x 3 matrices, Bradford.
const xyz = ({ x, y }, Y = 1) => [(x / y) * Y, Y, ((1 - x - y) / y) * Y];
const times = (m, v) => [0, 1, 2].map((r) => m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2]);
const product = (a, b) => [0, 1, 2].map((r) => [0, 1, 2].map((c) => a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c]));
function inverse(m) {
  const [[a, b, c], [d, e, f], [g, h, i]] = m;
  const det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return [[e * i - f * h, c * h - b * i, b * f - c * e], [f * g - d * i, a * i - c * g, c * d - a * f],
    [d * h - e * g, b * g - a * h, a * e - b * d]].map((row) => row.map((v) => v / det));
}
const bradfordCone = [[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]];
function bradford(from, to) {
  const [a, b] = [times(bradfordCone, from), times(bradfordCone, to)];
  const scale = [[b[0] / a[0], 0, 0], [0, b[1] / a[1], 0], [0, 0, b[2] / a[2]]];
  return product(inverse(bradfordCone), product(scale, bradfordCone));
}
const d50 = [0.9642, 1, 0.8249];
const d65xy = { x: 0.3127, y: 0.329 };
const d65 = xyz(d65xy);
// The published primaries of the references, at D65.
const references = [
  ['sRGB', { x: 0.64, y: 0.33 }, { x: 0.3, y: 0.6 }, { x: 0.15, y: 0.06 }],
  ['Adobe RGB (1998)', { x: 0.64, y: 0.33 }, { x: 0.21, y: 0.71 }, { x: 0.15, y: 0.06 }],
  ['Display P3', { x: 0.68, y: 0.32 }, { x: 0.265, y: 0.69 }, { x: 0.15, y: 0.06 }],
  ['Rec. 2020', { x: 0.708, y: 0.292 }, { x: 0.17, y: 0.797 }, { x: 0.131, y: 0.046 }],
];
// The primaries' XYZ (scaled to add up to `white`), in `white`.
function primaries(red, green, blue, white = d65) {
  const columns = [red, green, blue].map((p) => xyz(p));
  const m = [0, 1, 2].map((r) => columns.map((c) => c[r]));
  const s = times(inverse(m), white);
  return columns.map((c, i) => c.map((v) => v * s[i]));
}
// The tone curves, one curve shared by all three, the first at entry `at`.
const curves = (at) => [{ sig: 'rTRC', data: tag.gamma(2.2) }, { sig: 'gTRC', same: at }, { sig: 'bTRC', same: at }];
// A display profile of a reference as makers write one: v2 without chad, its wtpt the D65
// media white; v4 with chad, its wtpt D50. Both store the primaries adapted to D50 by Bradford.
function displayProfile(version, [name, red, green, blue], white = d65, chad = version === 4) {
  const adapt = bradford(white, d50);
  const stored = primaries(red, green, blue, white).map((p) => times(adapt, p));
  const v4 = version === 4;
  return buildProfile({ version: v4 ? [4, 3, 0] : [2, 1, 0], tags: [
    { sig: 'desc', data: v4 ? tag.mluc([['en', 'US', name]]) : tag.desc(name) },
    { sig: 'wtpt', data: tag.xyz(...(v4 ? d50 : white)) },
    ...['rXYZ', 'gXYZ', 'bXYZ'].map((s, i) => ({ sig: s, data: tag.xyz(...stored[i]) })),
    ...curves(5),
    ...(chad ? [{ sig: 'chad', data: tag.sf32(adapt.flat()) }] : []),
  ] });
}

const write = (name, data) => {
  const file = path.join(work, name);
  fs.writeFileSync(file, data);
  return file;
};

const { browser } = await launch(chromium, ['--lang=en-US']);

async function examine(file, { width = 1280, height = 1000, dark = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  if (dark) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  }
  await page.evaluateOnNewDocument(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        window.longTasks.push(entry.duration);
      }
    }).observe({ type: 'longtask', buffered: true });
  });
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state), { timeout: 60000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  return page;
}

// What the diagram draws, in screen pixels: its primaries (points), the reference triangles'
// vertices, the arrows, the ticks, every text's box, and whether all lies inside the drawing.
const diagram = (page) => page.evaluate(() => {
  const svg = document.getElementById('chroma-svg');
  if (!svg || document.getElementById('chroma-figure').hidden) {
    return null;
  }
  const matrix = svg.getScreenCTM();
  const screen = (x, y) => {
    const p = new DOMPoint(x, y).matrixTransform(matrix);
    return [p.x, p.y];
  };
  const [, , width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
  const within = (box) => box.x >= -0.5 && box.y >= -0.5 && box.x + box.width <= width + 0.5 && box.y + box.height <= height + 0.5;
  const drawn = [...svg.querySelectorAll('polygon, circle, path, text, line, rect')];
  return {
    points: Object.fromEntries([...svg.querySelectorAll('circle')].map((c) => [c.dataset.value.split(':')[0],
      screen(Number(c.getAttribute('cx')), Number(c.getAttribute('cy')))])),
    references: [...svg.querySelectorAll('polygon.reference')].map((p) => ({ name: p.textContent,
      points: p.getAttribute('points').split(' ').map((xy) => screen(...xy.split(',').map(Number))) })),
    gamut: svg.querySelectorAll('polygon.gamut').length,
    outline: svg.querySelectorAll('polygon.outline').length,
    arrows: [...svg.querySelectorAll('path.outside')].map((p) => p.dataset.value),
    marks: [...svg.querySelectorAll('[data-value]')].map((e) => e.dataset.value),
    ticks: svg.querySelectorAll('text.tick').length,
    texts: [...svg.querySelectorAll('text')].map((t) => {
      const box = t.getBBox();
      return { text: t.textContent, box: { x: box.x, y: box.y, width: box.width, height: box.height } };
    }),
    circles: [...svg.querySelectorAll('circle')].map((c) => ({ x: Number(c.getAttribute('cx')) - 3.5,
      y: Number(c.getAttribute('cy')) - 3.5, width: 7, height: 7 })),
    outside: drawn.filter((e) => !within(e.getBBox())).map((e) => e.outerHTML.slice(0, 120)),
    caption: document.getElementById('chroma-which').textContent,
    native: !document.getElementById('native-switch').hidden,
    how: document.getElementById('native-how').textContent,
  };
});
const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1]);
const overlapArea = (a, b) => Math.max(0, Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x)) *
  Math.max(0, Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y));
// Texts that cover another text, or a primary's or the white's point.
function labelsOnEachOther(seen) {
  const found = [];
  seen.texts.forEach((a, i) => {
    seen.texts.slice(i + 1).forEach((b) => {
      if (overlapArea(a.box, b.box) > 1) found.push(`${a.text} on ${b.text}`);
    });
    seen.circles.forEach((c) => {
      if (overlapArea(a.box, c) > 1) found.push(`${a.text} on a point`);
    });
  });
  return found;
}
const summary = (page) => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#summary-list dt')]
  .map((dt) => [dt.textContent, dt.nextElementSibling.textContent.replace(/\s+/g, ' ').trim()])));

// Each reference's triangle on a profile of it, v2 and v4, as stored and at the native white:
// the triangle's corners on the profile's primaries within a pixel; the captions say which.
for (const [index, reference] of references.entries()) {
  for (const version of [2, 4]) {
    const what = `${reference[0]} v${version}`;
    const page = await examine(write(`ref-${index}-v${version}.icc`, displayProfile(version, reference).bytes));
    await page.click(`#reference-${index}`);
    for (const view of ['as stored', 'native']) {
      if (view === 'native') {
        await page.click('#native');
      }
      const seen = await diagram(page);
      const triangle = seen?.references.find((r) => r.name === reference[0]);
      if (!triangle) {
        check(false, `${what} ${view}: no reference triangle drawn`);
        continue;
      }
      const off = ['R', 'G', 'B'].map((name, i) => distance(seen.points[name], triangle.points[i]));
      check(off.every((d) => d <= 1), `${what} ${view}: the triangle's corners lie ${off.map((d) => d.toFixed(2))} px from the primaries`);
      check(labelsOnEachOther(seen).length === 0, `${what} ${view}: labels on each other: ${labelsOnEachOther(seen)}`);
      if (view === 'as stored') {
        check(seen.native, `${what}: no switch to the native white`);
        check(seen.caption.includes(version === 2 ? 'in a version 2 profile is the media white'
          : 'all adapted to the D50 connection space; a version 4 profile keeps its native white only through chad'),
        `${what}: the caption as stored says ${seen.caption}`);
      } else {
        check(seen.caption.includes(version === 2 ? 'This is an estimate: without chad' : 'inverse of the profile\'s chad'),
          `${what}: the caption at the native white says ${seen.caption}`);
        check(seen.how.includes(version === 2 ? 'Bradford: an estimate' : 'chad'), `${what}: the switch says ${seen.how}`);
        // The white drawn is the native one, D65.
        check(seen.marks.at(-1).startsWith('white: x 0.312'), `${what}: the native white is ${seen.marks.at(-1)}`);
      }
    }
    // The v4 profile's summary: the native white by chad, D65 and its temperature.
    const lines = await summary(page);
    if (version === 4) {
      check(/^x 0\.312\d, y 0\.329\d, 65\d\d K$/.test(lines['White point']) && lines['White from'].startsWith('chad'),
        `${what}: the summary's white is ${lines['White point']} from ${lines['White from']}`);
    }
    const share = (name) => Number(new RegExp(`${name.replace(/[.()]/g, '\\$&')} ([0-9.]+) %`).exec(lines['Gamut coverage'])?.[1]);
    check(share(reference[0]) >= 99.9, `${what}: covers ${lines['Gamut coverage']}`);
    await page.close();
  }
}

// A v4 profile without chad: nothing to adapt back by, and the caption says so.
{
  const bare = displayProfile(4, references[0], d65, false);
  const page = await examine(write('v4-no-chad.icc', bare.bytes));
  const seen = await diagram(page);
  check(seen && !seen.native && seen.caption.includes('which this one does not have'),
    `v4 without chad: the switch ${seen?.native}, the caption ${seen?.caption}`);
  const lines = await summary(page);
  check(lines['White from']?.includes('without chad the native white is not recorded'), `v4 without chad: the white from ${lines['White from']}`);
  await page.close();
}

// Each reference's white is marked at D65 (at the profile's native white, for a D65 profile)
// or at D65 adapted to D50 as stored, with its legend; each reference has a dash of its own.
{
  const page = await examine(write('ref-whites.icc', displayProfile(4, references[0]).bytes));
  for (const id of [0, 1, 2, 3]) {
    await page.click(`#reference-${id}`);
  }
  for (const view of ['as stored', 'native']) {
    if (view === 'native') {
      await page.click('#native');
    }
    const seen = await page.evaluate(() => {
      const svg = document.getElementById('chroma-svg');
      const centre = (e) => {
        const box = e.getBBox();
        return [box.x + box.width / 2, box.y + box.height / 2];
      };
      const white = svg.querySelector('circle.white');
      return {
        crosses: [...svg.querySelectorAll('path.reference-white')].map((p) => ({ title: p.textContent, at: centre(p),
          stroke: getComputedStyle(p).stroke })),
        white: [Number(white.getAttribute('cx')), Number(white.getAttribute('cy'))],
        dashes: [...svg.querySelectorAll('polygon.reference')].map((p) => getComputedStyle(p).strokeDasharray),
        strokes: [...svg.querySelectorAll('polygon.reference')].map((p) => getComputedStyle(p).stroke),
        legend: document.getElementById('reference-legend').textContent,
      };
    });
    check(seen.crosses.length === 4 && seen.crosses.every((c) => distance(c.at, seen.white) <= 0.5),
      `reference whites ${view}: ${JSON.stringify(seen.crosses)} against the white at ${seen.white}`);
    same(seen.crosses.map((c) => c.stroke), seen.strokes, `reference whites ${view}: each in its reference's colour`);
    const own = view === 'native' ? 'D65, its own' : 'D65, adapted to D50 with Bradford';
    check(seen.crosses.every((c) => c.title.endsWith(`'s white: ${own}`)), `reference whites ${view}: ${seen.crosses.map((c) => c.title)}`);
    check(seen.legend.startsWith(`× a reference's white: ${own}`), `reference whites ${view}: the legend says ${seen.legend}`);
    check(new Set(seen.dashes).size === 4 && new Set(seen.strokes).size === 4,
      `references ${view}: dashes ${seen.dashes}, colours ${seen.strokes}`);
  }
  await page.close();
}

// A camera profile's green far outside (x 5.76, y 37.41), a primary with no chromaticity, and a
// damaged red at x 2.1e9: the frame stays the locus's, with its ticks; the outlying points are
// arrows at the edge with their values; nothing is drawn outside; the page keeps answering.
const camera = [
  ['camera', [{ sig: 'rXYZ', data: tag.xyz(0.6, 0.25, 0.0) }, { sig: 'gXYZ', data: tag.xyz(0.5 * (5.76 / 37.41), 0.5,
    0.5 * ((1 - 5.76 - 37.41) / 37.41)) }, { sig: 'bXYZ', data: tag.xyz(0.15, 0.05, 0.75) }], { arrows: ['G'], missing: [] }],
  ['no chromaticity', [{ sig: 'rXYZ', data: tag.xyz(0.43, 0.22, 0.01) }, { sig: 'gXYZ', data: tag.xyz(0.38, 0.71, 0.09) },
    { sig: 'bXYZ', data: tag.xyz(0, 0, 0) }], { arrows: [], missing: ['blue'] }],
  ['x 2.1e9', [{ sig: 'rXYZ', data: bytes(sig('XYZ '), be32(0), be32(0x7fffffff), be32(0), be32(-0x7ffffffe)) },
    { sig: 'gXYZ', data: tag.xyz(0.38, 0.71, 0.09) }, { sig: 'bXYZ', data: tag.xyz(0.14, 0.06, 0.71) }], { arrows: ['R'], missing: [] }],
];
for (const [what, primaryTags, { arrows, missing }] of camera) {
  const profile = buildProfile({ tags: [{ sig: 'wtpt', data: tag.xyz(...d50) }, ...primaryTags, ...curves(4)] });
  const page = await examine(write(`${what.replace(/ /g, '-')}.icc`, profile.bytes));
  const started = Date.now();
  check(await page.evaluate(() => document.body.dataset.state) === 'done' && Date.now() - started < 1000,
    `${what}: the page does not answer`);
  for (const id of [0, 1, 2, 3]) {
    await page.click(`#reference-${id}`);
  }
  const seen = await diagram(page);
  if (!seen) {
    check(false, `${what}: no diagram`);
    await page.close();
    continue;
  }
  same(seen.arrows.map((value) => value.split(':')[0]), arrows, `${what}: the arrows`);
  check(seen.arrows.every((value) => value.endsWith('outside the frame')), `${what}: the arrows say ${seen.arrows}`);
  check(seen.ticks === 10, `${what}: ${seen.ticks} ticks`);
  same(seen.outside, [], `${what}: drawn outside the diagram`);
  check(labelsOnEachOther(seen).length === 0, `${what}: labels on each other: ${labelsOnEachOther(seen)}`);
  for (const key of missing) {
    check(seen.caption.includes(`The ${key} primary (${key[0].toUpperCase()}) has no chromaticity`) &&
      seen.caption.includes('neither is the triangle') && seen.gamut === 0, `${what}: the caption says ${seen.caption}`);
  }
  for (const name of arrows) {
    check(seen.caption.includes(`(${name}) lies outside the frame, at x `), `${what}: the caption says ${seen.caption}`);
    check(seen.texts.some((t) => t.text.startsWith(`${name} (`)), `${what}: the arrow's values are not written`);
  }
  // The camera's solid reaches outside the locus: its figures say so, the others' do not.
  const gamutLines = await summary(page);
  check(gamutLines['Gamut volume']?.includes('reaches outside the spectral locus') === (what === 'camera'),
    `${what}: the gamut says ${gamutLines['Gamut volume']}; ${gamutLines['Gamut coverage']}`);
  const longest = Math.max(0, ...await page.evaluate(() => window.longTasks));
  check(longest <= 50, `${what}: a main-thread task of ${longest} ms`);
  await page.close();
}

// The summary: the white's temperature and Duv, or none beyond 0.05; where the white comes
// from; the gamut, or why there is none; creator, date, device, flags and the profile ID.
{
  const md5 = (data) => {
    const copy = Buffer.from(data);
    for (const [from, to] of [[44, 48], [64, 68], [84, 100]]) copy.fill(0, from, to);
    return crypto.createHash('md5').update(copy).digest('hex');
  };
  const p3 = references[2];
  const dci = xyz({ x: 0.314, y: 0.351 });
  const cases = [
    ['SMPTE 431 P3', displayProfile(2, p3, dci).bytes, (lines) => /^x 0\.3140, y 0\.3510, 6[23]\d\d K$/.test(lines['White point']) &&
      /^\+0\.013\d \(CIE 1960 uv, above the Planckian locus\)$/.test(lines.Duv) && lines['White from'].includes('media white')],
    ['far from the locus', displayProfile(2, references[0], xyz({ x: 0.25, y: 0.45 })).bytes, (lines) =>
      lines['White point'].startsWith('x 0.2500, y 0.4500, no correlated colour temperature') && !('Duv' in lines)],
    ['Adobe RGB', displayProfile(4, references[1]).bytes, (lines) => /^1 2\d\d \d\d\d ΔE³ \(CIELAB, D50\), from rXYZ$/.test(lines['Gamut volume'].replace(/\u2009/g, ' ')) &&
      lines['Gamut coverage'].includes('sRGB 100.0 %, Adobe RGB (1998) 100.0 %')],
    ['a LUT profile', buildProfile({ cls: 'prtr', space: 'CMYK', pcs: 'Lab ', tags: [{ sig: 'wtpt', data: tag.xyz(...d50) },
      { sig: 'A2B0', data: tag.multi('mAB ', 4, 3, [5, 5, 5, 5]) }] }).bytes,
    (lines) => lines['Gamut volume'] === 'not computed: no transform of the profile gives one (a LUT that cannot be run, 2 or more than 8 device channels, or a CIELAB or XYZ device space)' && !('Gamut coverage' in lines)],
  ];
  // Header fields set by hand: a date, the creator, the device, both flags, and the ID.
  const header = (data, id) => {
    const copy = Buffer.from(data);
    copy.set([0x07, 0xe7, 0, 5, 0, 17, 0, 10, 0, 20, 0, 30], 24);
    copy.writeUInt32BE(3, 44);
    copy.write('APPLabcd', 48, 'latin1');
    copy.write('vlnr', 80, 'latin1');
    copy.set(Buffer.from(id ?? md5(copy), 'hex'), 84);
    return copy;
  };
  const plain = displayProfile(2, references[0]).bytes;
  const wrong = '0123456789abcdef0123456789abcdef';
  cases.push(['header fields', header(plain), (lines) => lines.Created === '2023-05-17 10:20:30 UTC' &&
    lines.Creator === '\'vlnr\'' && lines.Device === 'manufacturer \'APPL\', model \'abcd\'' &&
    lines.Flags === '00000003: embedded in a file, not to be used apart from the file it is embedded in' &&
    lines['Profile ID'] === `${md5(header(plain))}, the computed MD5`]);
  cases.push(['a wrong ID', header(plain, wrong), (lines) =>
    lines['Profile ID'] === `${wrong}, which is not the computed MD5 (${md5(header(plain, wrong))})`]);
  cases.push(['no ID', plain, (lines) => lines['Profile ID'] === `none (all zero); the computed MD5 is ${md5(plain)}` &&
    lines.Created === '0000-00-00 00:00:00 (none given)' && lines.Device === '(none)']);
  for (const [what, data, holds] of cases) {
    const page = await examine(write('summary.icc', data));
    const lines = await summary(page);
    check(holds(lines), `${what}: the summary says ${JSON.stringify(lines)}`);
    await page.close();
  }
}

// Text at least 4.5:1 and the figures' lines and marks at least 3:1 against what is behind
// them, from the page's computed styles, in both themes; at a phone's width nothing scrolls
// sideways, every tag row fits, and no figure's text is below 11 px.
const measure = (page) => page.evaluate(() => {
  const parse = (text) => {
    const m = /rgba?\(([^)]+)\)/.exec(text);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return [r, g, b, a];
  };
  const over = ([r, g, b, a], [R, G, B]) => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a)];
  const backdrop = (element) => {
    const layers = [];
    for (let e = element; e; e = e.parentElement) {
      const colour = parse(getComputedStyle(e).backgroundColor);
      if (colour && colour[3] > 0) {
        layers.push(colour);
        if (colour[3] === 1) break;
      }
    }
    return layers.reverse().reduce((under, layer) => over(layer, under), [255, 255, 255]);
  };
  const linear = (c) => { const v = c / 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  const luminance = ([r, g, b]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  const ratio = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
  const low = [];
  const test = (element, colour, opacity, least, what) => {
    const parsed = parse(colour);
    if (!parsed) return;
    const behind = backdrop(element.closest('svg') ?? element);
    const seen = over([parsed[0], parsed[1], parsed[2], parsed[3] * opacity], behind);
    const r = ratio(seen, behind);
    if (r < least) low.push(`${what} ${element.outerHTML.slice(0, 80)}: ${r.toFixed(2)}`);
  };
  let texts = 0;
  for (const element of document.querySelectorAll('body *')) {
    if (!shown(element) || element.closest('[hidden], button[disabled], input, svg')) continue;
    const hasText = [...element.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');
    if (hasText || element.classList.contains('report-mark')) {
      texts += 1;
      test(element, getComputedStyle(element).color, Number(getComputedStyle(element).opacity), 4.5, 'text');
    }
  }
  let lines = 0;
  for (const element of document.querySelectorAll('svg *')) {
    if (!shown(element) || element.closest('[hidden]')) continue;
    const style = getComputedStyle(element);
    if (element.tagName === 'text') {
      texts += 1;
      test(element, style.fill, Number(style.fillOpacity), 4.5, 'svg text');
    } else if (['polygon', 'polyline', 'line', 'path', 'circle', 'rect'].includes(element.tagName)) {
      if (style.stroke !== 'none' && parseFloat(style.strokeWidth) > 0) {
        lines += 1;
        test(element, style.stroke, Number(style.strokeOpacity), 3, 'line');
      } else if (style.fill !== 'none') {
        lines += 1;
        test(element, style.fill, Number(style.fillOpacity), 3, 'mark');
      }
    }
  }
  // How big each figure's text is on the screen.
  const small = [...document.querySelectorAll('svg text')].filter(shown).map((t) =>
    [t.textContent, parseFloat(getComputedStyle(t).fontSize) * t.getScreenCTM().a]).filter(([, size]) => size < 10.99);
  // Texts on each other, in any figure.
  const onEachOther = [];
  for (const svg of document.querySelectorAll('svg')) {
    const boxes = [...svg.querySelectorAll('text')].filter(shown).map((t) => [t.textContent, t.getBBox()]);
    boxes.forEach(([a, p], i) => boxes.slice(i + 1).forEach(([b, q]) => {
      const area = Math.max(0, Math.min(p.x + p.width, q.x + q.width) - Math.max(p.x, q.x)) *
        Math.max(0, Math.min(p.y + p.height, q.y + q.height) - Math.max(p.y, q.y));
      if (area > 1) onEachOther.push(`${a} on ${b}`);
    }));
  }
  const map = [...document.querySelectorAll('#map-figure p')].filter(shown).map((p) => parseFloat(getComputedStyle(p).fontSize));
  const box = document.querySelector('.table-box');
  const rows = [...document.querySelectorAll('#tag-rows [role=row]')];
  const frame = box.getBoundingClientRect();
  return {
    low, texts, lines, small, map, onEachOther, lutLines: document.querySelectorAll('#lut polyline').length,
    sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    tableSideways: box.scrollWidth - box.clientWidth,
    rowsOut: rows.filter((row) => row.getBoundingClientRect().right > frame.right + 0.5 ||
      [...row.children].some((cell) => shown(cell) && cell.scrollWidth > cell.clientWidth + 0.5)).length,
    rows: rows.length,
  };
});
// Where each finding's bullet (its list marker, as the browser lays it out) and the first line
// of its text are: their vertical centres, in CSS pixels, and the lines the text takes.
async function findingBullets(page) {
  const session = await page.createCDPSession();
  const { root } = await session.send('DOM.getDocument', { depth: -1, pierce: true });
  const items = [];
  const walk = (node) => {
    if (node.localName === 'li' && node.pseudoElements) {
      const marker = node.pseudoElements.find((p) => p.pseudoType === 'marker');
      if (marker) items.push(marker.nodeId);
    }
    (node.children ?? []).forEach(walk);
  };
  walk(root);
  const markers = [];
  for (const nodeId of items) {
    const { model } = await session.send('DOM.getBoxModel', { nodeId });
    const ys = model.content.filter((_, i) => i % 2 === 1);
    markers.push((Math.min(...ys) + Math.max(...ys)) / 2);
  }
  await session.detach();
  const lines = await page.evaluate(() => [...document.querySelectorAll('#findings li')].map((li) => {
    const range = document.createRange();
    range.selectNodeContents(li.querySelector('.finding'));
    const rects = [...range.getClientRects()];
    const tops = new Set(rects.map((r) => Math.round(r.top)));
    return { first: rects[0].top + rects[0].height / 2 + window.scrollY, lines: tops.size, scroll: window.scrollY };
  }));
  return lines.map((line, i) => ({ marker: markers[i] + line.scroll, first: line.first, lines: line.lines }));
}
{
  // A profile with every view: a note on a row, curves, all four references, an arrow.
  const profile = buildProfile({ version: [4, 3, 0], tags: [
    { sig: 'desc', data: tag.mluc([['en', 'US', 'A display with a long name that wraps on a phone']]) },
    { sig: 'wtpt', data: tag.xyz(...d50) },
    { sig: 'rXYZ', data: tag.xyz(0.6, 0.25, 0.0) },
    { sig: 'gXYZ', data: tag.xyz(0.5 * (5.76 / 37.41), 0.5, 0.5 * ((1 - 5.76 - 37.41) / 37.41)) },
    { sig: 'bXYZ', data: tag.xyz(0.15, 0.05, 0.75) },
    { sig: 'rTRC', data: tag.para(3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]) },
    { sig: 'gTRC', data: tag.gamma(1.8) },
    { sig: 'bTRC', data: tag.table([0, 16384, 40000, 65535]) },
    { sig: 'A2B0', data: tag.multi('mAB ', 3, 3, [9, 9, 9]) },
    // Four output channels, each its own curve: every colour of the LUT charts.
    { sig: 'B2A0', data: tag.mft2(2, [[0, 65535], [0, 65535], [0, 65535]],
      [[0, 65535], [65535, 0], [0, 30000], [30000, 65535]]) },
    ...Array.from({ length: 12 }, (_, i) => ({ sig: `z${i.toString(16).padStart(3, '0')}`, same: 0 })),
  ] });
  const file = write('every-view.icc', profile.bytes);
  for (const [width, dark] of [[1280, false], [1280, true], [390, false], [390, true]]) {
    const what = `${width} px, ${dark ? 'dark' : 'light'}`;
    const page = await examine(file, { width, height: 900, dark });
    for (const id of [0, 1, 2, 3]) {
      await page.click(`#reference-${id}`);
    }
    // The reference curves beside the tone curves, measured with them.
    await page.click('#curves-references');
    await page.focus('#tag-rows [role=row]');
    const seen = await measure(page);
    check(seen.lutLines === 5, `${what}: ${seen.lutLines} LUT curves drawn`);
    check(seen.texts > 50 && seen.lines > 20, `${what}: only ${seen.texts} texts and ${seen.lines} lines measured`);
    same(seen.low, [], `${what}: too little contrast`);
    same(seen.small, [], `${what}: figure text below 11 px`);
    same(seen.onEachOther, [], `${what}: figure text on other text`);
    check(seen.map.length > 0 && seen.map.every((size) => size >= 11), `${what}: the map's text is ${seen.map} px`);
    check(seen.sideways <= 0 && seen.tableSideways <= 0, `${what}: the page scrolls ${seen.sideways} px sideways, the tag table ${seen.tableSideways} px`);
    check(seen.rows === 22 && seen.rowsOut === 0, `${what}: ${seen.rowsOut} of ${seen.rows} rows do not fit`);
    // Each finding's bullet beside its first line, also where the finding wraps.
    const bullets = await findingBullets(page);
    check(bullets.length > 0 && bullets.some((b) => b.lines > 1), `${what}: no wrapped finding to test (${JSON.stringify(bullets)})`);
    same(bullets.filter((b) => Math.abs(b.marker - b.first) > 2), [], `${what}: bullets away from their findings' first lines`);
    await page.close();
  }
}

// The curves: identical ones drawn once and named together, with the record's labels (a para
// of type 0 as the gamma it is), the output axis named by what they give, and the LUT tags'
// curve sets on charts of their own.
const curveViews = (page) => page.evaluate(() => {
  const text = (e) => e.textContent.replace(/\s+/g, ' ').trim();
  const svg = document.getElementById('curves-svg');
  return {
    lines: svg ? svg.querySelectorAll('polyline').length : null,
    legend: [...document.querySelectorAll('#curves-legend li')].map(text),
    axis: svg ? [...svg.querySelectorAll('text')].map(text) : [],
    luts: document.getElementById('lut-figure').hidden ? null : [...document.querySelectorAll('.lut-chart')].map((chart) => ({
      title: text(chart.querySelector('.chart-title')), lines: chart.querySelectorAll('polyline').length,
      axes: [...chart.querySelectorAll('text.axis-name')].map(text).reverse(), missing: chart.querySelector('.lut-missing')?.textContent ?? null,
      legend: [...chart.querySelectorAll('li')].map(text) })),
  };
});
{
  const pq = [0, 0.0001, 0.001, 0.01, 0.05, 0.15, 0.35, 0.6, 1].map((v) => Math.round(v * 65535));
  const ramp = [0, 65535];
  const cases = [
    ['three identical curves', buildProfile({ version: [4, 3, 0], tags: [
      { sig: 'rTRC', data: tag.para(3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]) },
      { sig: 'gTRC', data: tag.para(3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]) }, { sig: 'bTRC', same: 0 }] }),
    { lines: 1, legend: ['rTRC, gTRC, bTRC: parametric type 3: gamma 2.4, a 0.94786, b 0.05214, c 0.0774, d 0.04045'],
      title: 'linear channel value' }],
    ['a para of type 0', buildProfile({ space: 'GRAY', tags: [{ sig: 'kTRC', data: tag.para(0, [2.2]) }] }),
      { lines: 1, legend: ['kTRC: gamma 2.2'], title: 'luminance Y' }],
    ['a grey profile under Lab', buildProfile({ space: 'GRAY', pcs: 'Lab ', tags: [{ sig: 'kTRC', data: tag.identity() }] }),
      { lines: 1, legend: ['kTRC: identity'], title: 'lightness L*', ticks: ['0', '50', '100'] }],
    ['an mft2 and an mAB', buildProfile({ cls: 'spac', space: 'RGB ', pcs: 'XYZ ', version: [4, 3, 0], tags: [
      { sig: 'A2B0', data: tag.mft2(2, [ramp, ramp, [65535, 0]], [ramp, ramp, ramp]) },
      { sig: 'A2B1', data: tag.lutAB('mAB ', 3, 3, { a: [0, 1, 2].map(() => tag.table(pq)), m: [0, 1, 2].map(() => tag.identity()),
        b: [tag.gamma(1), tag.gamma(1.8), tag.gamma(1)], grid: [2, 2, 2] }) }] }),
    { luts: [['A2B0 input tables', 2], ['A2B0 output tables', 1], ['A2B1 A curves', 1], ['A2B1 M curves', 1],
      ['A2B1 B curves', 2]] }],
  ];
  // Empty tables, and a LUT tag without curves: each chart's place says what is missing.
  cases.push(['empty tables', buildProfile({ cls: 'prtr', space: 'CMYK', pcs: 'Lab ', tags: [
    { sig: 'A2B0', data: tag.mft2(2, [[], [], [], []], [ramp, ramp, ramp]) },
    { sig: 'B2A0', data: tag.mft2(2, [ramp, ramp, ramp], [[], [], [], []]) },
    { sig: 'A2B1', data: tag.multi('mAB ', 4, 3, [5, 5, 5, 5]) }] }),
  { missing: [['A2B0 input tables', 'no input curves: the table has 0 entries'], ['A2B0 output tables', null],
    ['B2A0 input tables', null], ['B2A0 output tables', 'no output curves: the table has 0 entries'],
    ['A2B1', 'no curves: the tag holds none']] }]);
  for (const [what, profile, expected] of cases) {
    const page = await examine(write('curves.icc', profile.bytes));
    if (expected.missing) {
      const seen = await curveViews(page);
      same(seen.luts?.map((chart) => [chart.title, chart.missing]), expected.missing, `${what}: the LUT charts`);
      same(seen.luts?.filter((chart) => chart.missing).map((chart) => chart.lines), [0, 0, 0], `${what}: empty charts drawn`);
      await page.close();
      continue;
    }
    const seen = await curveViews(page);
    if (expected.lines !== undefined) {
      same([seen.lines, seen.legend], [expected.lines, expected.legend], `${what}: the curves drawn and named`);
      check(seen.axis.includes(expected.title) && seen.axis.includes('input'), `${what}: the axes say ${seen.axis}`);
      if (expected.ticks) {
        check(expected.ticks.every((t) => seen.axis.includes(t)), `${what}: the output's ticks are ${seen.axis}`);
        await page.$eval('#curves-svg', (svg) => svg.focus());
        same(await page.$eval('#curves-readout', (e) => e.textContent), 'input 0.500: kTRC L* 50.00', `${what}: the readout`);
      }
    } else {
      same(seen.luts?.map((chart) => [chart.title, chart.lines]), expected.luts, `${what}: the LUT charts`);
      same(seen.luts?.[0].legend, ['R (channel 0), G (channel 1): table of 2 entries', 'B (channel 2): table of 2 entries'],
        `${what}: the LUT chart's channels`);
      // Its input tables take device values in, its output tables give PCS X, Y, Z.
      same(seen.luts?.slice(0, 2).map((chart) => chart.axes), [['device value (R, G, B)', 'device value'],
        ['PCS X, Y, Z', 'PCS value']], `${what}: the LUT charts' axes`);
      check(seen.lines === null, `${what}: tone curves drawn for a profile without any`);
    }
    await page.close();
  }
}

// A TRC that falls near black: invisible on the whole range, seen on the dark end (a button,
// reached by Tab and pressed by Enter), with a mark where it falls and the finding in the legend.
{
  const entries = Array.from({ length: 1024 }, (_, k) => Math.round(65535 * (k / 1023) ** 2.2));
  for (let k = 40; k < 60; k++) entries[k] = entries[40] - (k - 40) * 2; // falls between inputs 0.04 and 0.06
  const profile = buildProfile({ space: 'GRAY', tags: [{ sig: 'wtpt', data: tag.xyz(...d50) }, { sig: 'kTRC', data: tag.table(entries) }] });
  const page = await examine(write('dark-fall.icc', profile.bytes));
  const read = () => page.evaluate(() => {
    const svg = document.getElementById('curves-svg');
    return { ticks: [...svg.querySelectorAll('text:not(.axis-name)')].map((t) => t.textContent),
      falls: [...svg.querySelectorAll('path.fall')].map((p) => p.textContent),
      pressed: document.getElementById('curves-zoom').getAttribute('aria-pressed'),
      legend: document.getElementById('curves-legend').textContent,
      label: svg.getAttribute('aria-label') };
  });
  const whole = await read();
  check(whole.pressed === 'false' && whole.ticks.includes('1') && whole.legend.includes('non-monotonic-curve'),
    `a falling TRC: the chart ${JSON.stringify(whole)}`);
  const found = await page.$$eval('#findings .finding', (list) => list.map((b) => b.dataset.code));
  check(found.includes('non-monotonic-curve'), `a falling TRC: the findings are ${found}`);
  await page.focus('#curves-zoom');
  await page.keyboard.press('Enter');
  const dark = await read();
  same([dark.pressed, dark.ticks.includes('0.1'), dark.ticks.includes('1'), dark.label.includes('dark end')], ['true', true, false, true],
    `a falling TRC: the dark end ${JSON.stringify(dark)}`);
  check(dark.falls.length === 1 && /^kTRC falls after input 0\.0[3-4]\d/.test(dark.falls[0]), `a falling TRC: the marks ${dark.falls}`);
  await page.$eval('#curves-svg', (svg) => svg.focus());
  check((await page.$eval('#curves-readout', (e) => e.textContent)).startsWith('input 0.0500: kTRC'), 'a falling TRC: the dark end\'s readout');
  await page.focus('#curves-zoom');
  await page.keyboard.press('Space');
  same((await read()).pressed, 'false', 'a falling TRC: the whole range again');
  const longest = Math.max(0, ...await page.evaluate(() => window.longTasks));
  check(longest <= 50, `a falling TRC: a main-thread task of ${longest} ms`);
  await page.close();
}

// A report line that the record knows to mislead has a marker beside it, and none in its
// text; the marker leads to the row's note.
{
  const profile = buildProfile({ version: [4, 3, 0], tags: [
    { sig: 'rTRC', data: tag.para(3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]) },
    { sig: 'gTRC', same: 0 },
    { sig: 'A2B0', data: tag.multi('mAB ', 3, 3, [2, 2, 2]) }] });
  const page = await examine(write('misread.icc', profile.bytes));
  const marks = await page.evaluate(() => [...document.querySelectorAll('#report .report-mark')].map((mark) => {
    const after = mark.nextSibling.textContent;
    return { line: after.slice(0, after.indexOf('\n')), target: mark.getAttribute('href'), text: mark.textContent };
  }));
  // One marker a note, in the notes' order, each beside the line its note quotes.
  const quoted = await page.$$eval('#tag-rows .report-note .quoted', (list) => list.map((e) => e.textContent));
  same(marks.map((m) => [`Report line “${m.line}”:`, m.text]), quoted.map((line) => [line, '']), 'the markers beside the misleading lines');
  check(['Grid points: 196608', 'Grid points: 0'].every((line) => marks.some((m) => m.line === line)) && marks.length >= 3,
    `the markers: ${JSON.stringify(marks)}`);
  await page.click('#report .report-mark');
  const focused = await page.evaluate(() => ({ id: document.activeElement.id, text: document.activeElement.textContent,
    row: document.activeElement.closest('[role=row]')?.firstChild.textContent }));
  check(focused.id === marks[0].target.slice(1) && focused.row === '0' && focused.text.startsWith('Report line “Grid points: 196608”:'),
    `the marker leads to ${JSON.stringify(focused)}`);
  await page.close();
}

// Every profile of Debian's colour packages: the summary's white is the record's native
// white, from where the record has it; the diagram is drawn where there are primaries, with
// its caption for the profile's version, readable in each view; and the profiles of the four
// references sit on their triangles in both views.
if (profileList) {
  const onTriangle = { 'sRGB.icc': 0, 'sRGB.icm': 0, 'Rec709.icc': 0, 'Rec709.icm': 0, 'srgb.icc': 0, 'AdobeRGB1998.icc': 1,
    'ClayRGB1998.icm': 1, 'compatibleWithAdobeRGB1998.icc': 1, 'a98.icc': 1, 'DisplayP3.icm': 2, 'Rec2020.icm': 3 };
  const files = fs.readFileSync(profileList, 'utf8').split('\n').filter(Boolean);
  let triangles = 0;
  for (const file of files) {
    const name = path.basename(file);
    const run = spawnSync(velunorCheck, ['--json', '--boundary', file], { maxBuffer: 1 << 28 });
    const record = JSON.parse(run.stdout.toString('utf8').split('\n')[0]);
    const page = await examine(file);
    const lines = await summary(page);
    const native = record.white.native;
    if (native && typeof native.x === 'number') {
      const xy = `x ${native.x.toFixed(4)}, y ${native.y.toFixed(4)}`;
      const white = record.white.cct === null ? `${xy}, no correlated colour temperature` : `${xy}, ${Math.round(record.white.cct)} K`;
      check(lines['White point']?.startsWith(white), `${name}: the summary's white is ${lines['White point']}, the record's ${white}`);
      check(('Duv' in lines) === (record.white.duv !== null), `${name}: the Duv is ${lines.Duv}, the record's ${record.white.duv}`);
      const major = Number.parseInt(record.header.version, 10);
      const from = record.chad_inverse !== null ? 'chad' : major >= 4 ? 'wtpt as stored, which a version 4' : 'wtpt as stored: a version 2';
      check(lines['White from']?.startsWith(from), `${name}: the white is from ${lines['White from']}`);
    }
    const stored = record.primaries.stored;
    const seen = await diagram(page);
    // Drawn where there are primaries, or the gamut's outline (a LUT profile's), which it then shows.
    const outline = (record.gamut?.boundary?.outline ?? []).length >= 3;
    check(!!seen === ([stored.red, stored.green, stored.blue].some((p) => p !== null) || outline),
      `${name}: the diagram ${seen ? 'drawn' : 'not drawn'}`);
    check(!seen || seen.outline === (outline ? 1 : 0), `${name}: ${seen?.outline} outlines drawn, the record has ${outline ? 'one' : 'none'}`);
    if (seen) {
      const index = onTriangle[name];
      if (index !== undefined) {
        await page.click(`#reference-${index}`);
      }
      const major = Number.parseInt(record.header.version, 10);
      for (const view of seen.native ? ['as stored', 'native'] : ['as stored']) {
        if (view === 'native') {
          await page.click('#native');
        }
        const shown = await diagram(page);
        check(labelsOnEachOther(shown).length === 0 && shown.outside.length === 0 && shown.ticks === 10,
          `${name} ${view}: labels on each other ${labelsOnEachOther(shown)}, drawn outside ${shown.outside}`);
        const says = view === 'native' ? (record.chad_inverse !== null ? 'inverse of the profile\'s chad' : 'This is an estimate')
          : major >= 4 ? 'a version 4 profile keeps its native white only through chad' : 'in a version 2 profile is the media white';
        check(shown.caption.includes(says), `${name} ${view}: the caption says ${shown.caption}`);
        if (index !== undefined) {
          const triangle = shown.references[0];
          const off = ['R', 'G', 'B'].map((key, i) => distance(shown.points[key], triangle.points[i]));
          check(seen.native && off.every((d) => d <= 1), `${name} ${view}: ${off.map((d) => d.toFixed(2))} px from the triangle`);
          triangles += 1;
        }
      }
    }
    await page.close();
  }
  check(files.length > 50 && triangles >= 20, `Debian's profiles: ${files.length} profiles, ${triangles} views on their triangles`);
  console.log(`colour views: ${files.length} profiles of Debian's colour packages, ${triangles} views on their reference triangles`);
}

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
console.log(`colour views: ${failures.length} failures`);
process.exit(failures.length === 0 ? 0 : 1);
