// Two profiles compared on the page, in a real browser (Debian's chromium, headless, through
// puppeteer-core): a second file chosen, dropped, or two at once; either replaced without
// losing the other, the last choice winning; the figures, the worst colours, the tag table
// side by side, the second on the diagram, beside the slices and in the 3D view. The comparison is
// the one the worker hands the page: first written out in the core's form beside both records
// as velunor-check --json gives them, then the core's own against velunor-check --compare.
//   node compare_test.mjs PAGE.html CHROMIUM VELUNOR_CHECK UNIT_TESTS_FOLDER
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { checks, launch, spheroid, watchRequests } from './browser.mjs';

const [pagePath, chromium, velunorCheck, unitFolder] = process.argv.slice(2);
const { buildProfile, tag } = await import(pathToFileURL(path.resolve(unitFolder, 'profile_builder.js')).href);
const images = await import(pathToFileURL(path.resolve(unitFolder, 'image_builder.js')).href);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-compare-'));
const { failures, check, same } = checks();

const write = (name, built) => {
  const file = path.join(work, name);
  fs.writeFileSync(file, built.bytes);
  return file;
};
const white = { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) };
const srgb = [{ sig: 'rXYZ', data: tag.xyz(0.4361, 0.2225, 0.0139) }, { sig: 'gXYZ', data: tag.xyz(0.3851, 0.7169, 0.0971) },
  { sig: 'bXYZ', data: tag.xyz(0.1431, 0.0606, 0.7141) }];
const adobe = [{ sig: 'rXYZ', data: tag.xyz(0.6097, 0.3111, 0.0195) }, { sig: 'gXYZ', data: tag.xyz(0.2053, 0.6257, 0.0609) },
  { sig: 'bXYZ', data: tag.xyz(0.1492, 0.0632, 0.7446) }];
const rgb = (description, primaries, gamma) => buildProfile({ tags: [{ sig: 'desc', data: tag.desc(description) }, white,
  ...primaries, { sig: 'rTRC', data: tag.gamma(gamma) }, { sig: 'gTRC', same: 5 }, { sig: 'bTRC', same: 5 }] });
const files = {
  a: write('a.icc', rgb('Test A', srgb, 2.2)),
  b: write('b.icc', buildProfile({ tags: [{ sig: 'desc', data: tag.desc('Test B') }, white, ...adobe,
    { sig: 'rTRC', data: tag.gamma(2.2) }, { sig: 'gTRC', same: 5 }, { sig: 'bTRC', same: 5 },
    { sig: 'cprt', data: tag.text('No copyright') }] })),
  c: write('c.icc', rgb('Test C', adobe, 1.8)),
  d: write('d.icc', rgb('Test D', srgb, 1.8)),
  grey: write('grey.icc', buildProfile({ space: 'GRAY', tags: [{ sig: 'desc', data: tag.desc('Test grey') }, white,
    { sig: 'kTRC', data: tag.gamma(1.8) }] })),
  junk: write('junk.icc', { bytes: new Uint8Array(40) }),
};
// An image holding c.icc, in two JPEG segments: compared by the profile inside it.
files.photo = path.join(work, 'photo.jpg');
fs.writeFileSync(files.photo, images.jpeg([images.app0, ...images.iccSegments(fs.readFileSync(files.c), 2)]));
const records = Object.fromEntries(Object.entries(files).filter(([key]) => !['junk', 'photo'].includes(key)).map(([key, file]) =>
  [path.basename(file), JSON.parse(spawnSync(velunorCheck, ['--json', '--boundary', file], { encoding: 'utf8' }).stdout)]));

const surfaces = { solid: spheroid(13, 24, 45, 50), second: spheroid(11, 20, 48, 90) };
// Slices at L* 25, 50 and 75 ({ l, points: [[a, b], ...] }) and an outline in xy, as the record
// carries them.
const ring = (radius) => Array.from({ length: 12 }, (_, k) => [radius * Math.cos(k * Math.PI / 6), radius * Math.sin(k * Math.PI / 6)]);
const slices = (radius) => [25, 50, 75].map((l) => ({ l, points: ring(radius) }));
const secondOutline = [[0.64, 0.33], [0.21, 0.71], [0.15, 0.06]];

// The comparison of two of the files above, in the core's form; the grey one is refused, as
// the core refuses a profile it has no transform to compare by.
const comparison = (nameA, nameB) => (nameB === 'grey.icc' ? null : {
  a: records[nameA],
  b: { ...records[nameB], gamut: { ...records[nameB].gamut,
    boundary: { surface: surfaces.second, slices: slices(90), outline: secondOutline } } },
  compare: {
    identical: nameA === nameB,
    header: [{ field: 'size', a: records[nameA].size, b: records[nameB].size }],
    tags: { only_a: [], only_b: nameB === 'b.icc' ? ['cprt'] : [], different: ['desc', 'rXYZ', 'gXYZ', 'bXYZ'] },
    white: { a: { x: 0.3457, y: 0.3585, cct: 5003, duv: 0.0033 }, b: { x: 0.3457, y: 0.3585, cct: 5003, duv: 0.0033 },
      delta_xy: 0, delta_cct: 0 },
    primaries: null,
    volume: { a: 833000, b: 1200000, common: 800000 },
    coverage: { a_in_b: 0.96, b_in_a: 0.667 },
    delta_e2000: { mean: 4.5, p95: 12.25, max: 20.5, steps: 9, points: 729, through: 'forward',
      worst: { device: [0, 1, 0], a: [87.82, -79.27, 80.99], b: [82.7, -128, 80] } },
  },
});

const { browser } = await launch(chromium, ['--enable-unsafe-swiftshader']);

// The page with the worker's comparisons answered from `comparison` (after `delay` ms, as a
// busy worker would), or by the core itself where `delay` is null, and each record's solid
// given a surface; `window.asked` lists the pairs of names asked for.
async function open(delay = 50) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.requests = watchRequests(page);
  await page.exposeFunction('comparisonOf', (a, b) => comparison(a, b));
  await page.evaluateOnNewDocument((solid, cuts, wait) => {
    window.asked = [];
    const Original = window.Worker;
    window.Worker = class extends Original {
      set onmessage(handler) {
        this.handler = handler;
        super.onmessage = (event) => {
          const record = event.data?.views?.record;
          if (record?.gamut && !record.gamut.boundary?.surface) {
            record.gamut.boundary = { surface: solid, slices: cuts };
          }
          handler(event);
        };
      }

      postMessage(message) {
        if (!message.compare || wait === null) {
          super.postMessage(message);
          return;
        }
        const names = message.compare.map((file) => file.name);
        window.asked.push(names);
        setTimeout(async () => {
          const result = await window.comparisonOf(...names);
          this.handler({ data: result ? { id: message.id, kind: 'compared', result }
            : { id: message.id, kind: 'failed', message: `B (${names[1]}): no forward transform to compare` } });
        }, wait);
      }
    };
  }, surfaces.solid, slices(40), delay);
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  return page;
}

const settled = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 30)));
}));
const examined = async (page, name) => {
  await page.waitForFunction((n) => ['done', 'failed'].includes(document.body.dataset.state) &&
    document.getElementById('status').textContent.startsWith(n), { timeout: 60000 }, name);
  await settled(page);
};
const compared = async (page, nameA, nameB) => {
  await page.waitForFunction((a, b) => document.querySelector('#compare .compare-names')?.textContent.startsWith(`A: ${a} `) &&
    document.querySelector('#compare .compare-names').textContent.includes(`B: ${b} `), { timeout: 60000 }, nameA, nameB);
  await settled(page);
};
const choose = async (page, id, ...names) => (await page.$(id)).uploadFile(...names.map((n) => files[n]));
const drop = (page, selector, ...names) => page.evaluate((where, given) => {
  const data = new DataTransfer();
  for (const [name, bytes] of given) {
    data.items.add(new File([Uint8Array.from(atob(bytes), (ch) => ch.charCodeAt(0))], name));
  }
  document.querySelector(where).dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
}, selector, names.map((n) => [path.basename(files[n]), fs.readFileSync(files[n]).toString('base64')]));

// What the comparison shows, read off the page (white space, thin spaces too, as one space).
const seen = (page) => page.evaluate(() => {
  const text = (e) => e.textContent.replace(/\s+/g, ' ').trim();
  const section = document.getElementById('compare');
  return {
    shown: !section.hidden,
    second: document.getElementById('second-name').textContent,
    names: text(section.querySelector('.compare-names') ?? section),
    figures: [...section.querySelectorAll('.compare-figures dt')].map((dt) => [text(dt), text(dt.nextElementSibling)]),
    worst: text(section.querySelector('.worst p') ?? section),
    swatches: [...section.querySelectorAll('.worst-colour')].map((s) => [getComputedStyle(s.querySelector('.patch')).backgroundColor,
      text(s)]),
    tables: [...section.querySelectorAll('table')].map((t) => ({ caption: text(t.querySelector('caption')),
      rows: [...t.querySelectorAll('tbody tr')].map((row) => [row.classList.contains('differs'),
        ...[...row.querySelectorAll('td')].map(text)]) })),
    diagram: [...document.querySelectorAll('#chroma-svg .second-gamut, #chroma-svg .second-outline, #chroma-svg .second-white')]
      .map((e) => e.getAttribute('class')),
    slices: [...document.querySelectorAll('#slices .slice-chart')].map((chart) =>
      [...chart.querySelectorAll('polygon')].map((p) => p.getAttribute('class'))),
    words3d: document.getElementById('gamut3d-text').textContent,
    legend3d: [...document.querySelectorAll('#gamut3d-legend li')].map((li) => li.textContent),
    status: document.getElementById('status').textContent,
  };
});

// The first chosen, then a second: the comparison beside it.
const page = await open();
await choose(page, '#file', 'a');
await examined(page, 'a.icc');
const alone = await seen(page);
same([alone.shown, alone.diagram], [false, []], 'one profile: no comparison');
await choose(page, '#file-b', 'b');
await compared(page, 'a.icc', 'b.icc');
let view = await seen(page);
same(view.second, 'Compared with: b.icc', 'the second named');
same(view.names, 'A: a.icc (Test A); B: b.icc (Test B).', 'both named');
same(view.figures, [
  ['White', 'A x 0.3457, y 0.3585, 5 003 K, Duv 0.0033; B x 0.3457, y 0.3585, 5 003 K, Duv 0.0033; Δxy 0.0000, ΔCCT 0 K'],
  ['Gamut volume', 'A 833 000 ΔE³; B 1 200 000 ΔE³; both 800 000 ΔE³'],
  ['Gamut coverage', 'A inside B 96.0 %; B inside A 66.7 %'],
  ['ΔE2000', 'mean 4.50, 95th percentile 12.25, max 20.50 over 729 device values, 9 a channel (both forward)'],
], 'the figures');
same(view.worst, 'The colours that part most (ΔE2000 20.50), at device value 0.000, 1.000, 0.000:', 'the worst colours\' words');
same(view.swatches.map(([, words]) => words), ['A: L* 87.82, a* -79.27, b* 80.99', 'B: L* 82.70, a* -128.00, b* 80.00'],
  'the swatches\' words');
check(view.swatches.every(([colour]) => /^rgb\(\d+, \d+, \d+\)$/.test(colour) && colour !== 'rgba(0, 0, 0, 0)'),
  `each swatch in its colour: ${view.swatches.map(([colour]) => colour)}`);
const [headerTable, tagTable] = view.tables;
same(headerTable, { caption: 'Header fields that differ', rows: [[true, 'Size', String(records['a.icc'].size),
  String(records['b.icc'].size)]] }, 'the header fields that differ');
same(tagTable.caption, 'Tags side by side (5 of 9 differ)', 'the tag table\'s caption');
same(tagTable.rows.map(([marked, signature, , , state]) => [marked, signature, state]), [
  [true, 'desc', 'different data'], [false, 'wtpt', 'the same'], [true, 'rXYZ', 'different data'],
  [true, 'gXYZ', 'different data'], [true, 'bXYZ', 'different data'], [false, 'rTRC', 'the same'],
  [false, 'gTRC', 'the same'], [false, 'bTRC', 'the same'], [true, 'cprt', 'only in B']], 'the tag rows, differing ones marked');
const copyright = records['b.icc'].tags.find((t) => t.signature === 'cprt');
same(tagTable.rows.find((row) => row[1] === 'cprt').slice(2, 4), ['', `${copyright.type}, ${copyright.size} bytes`],
  'a tag only in B: B\'s side alone');
same(view.diagram, ['second-gamut', 'second-outline', 'second-white'], 'the second\'s primaries, outline and white on the diagram');
same(view.slices, [0, 1, 2].map(() => ['second-gamut', 'gamut slice']), 'the second\'s slices beside the first\'s');
check(view.words3d.endsWith('Drawn with it as wireframes: B (b.icc).'), `the 3D view names the second: ${view.words3d}`);
same(view.legend3d, ['B (b.icc)'], 'the 3D view\'s legend names the second');

// The first replaced: the second stays, and is compared with the new first.
await choose(page, '#file', 'c');
await examined(page, 'c.icc');
await compared(page, 'c.icc', 'b.icc');
view = await seen(page);
same([view.second, view.names], ['Compared with: b.icc', 'A: c.icc (Test C); B: b.icc (Test B).'], 'the first replaced');
same(view.diagram, ['second-gamut', 'second-outline', 'second-white'], 'the second still on the diagram of the new first');
// The second replaced by a drop on its place: the first stays as it was.
await drop(page, '#drop-b p', 'd');
await compared(page, 'c.icc', 'd.icc');
view = await seen(page);
check(view.status.startsWith('c.icc: '), `the second replaced: the first is still shown (${view.status})`);
same(view.second, 'Compared with: d.icc', 'the second replaced by a drop');
// Two files at once, chosen or dropped on the second's place: the first and the second.
await drop(page, '#drop-b', 'b', 'a');
await examined(page, 'b.icc');
await compared(page, 'b.icc', 'a.icc');
same((await seen(page)).second, 'Compared with: a.icc', 'two files dropped at once');
await choose(page, '#file-b', 'd', 'c');
await examined(page, 'd.icc');
await compared(page, 'd.icc', 'c.icc');
same((await seen(page)).names, 'A: d.icc (Test D); B: c.icc (Test C).', 'two files chosen at once');
// A file dropped anywhere else is the first, as before.
await drop(page, 'h1', 'a');
await examined(page, 'a.icc');
await compared(page, 'a.icc', 'c.icc');
same((await seen(page)).second, 'Compared with: c.icc', 'a drop elsewhere replaces the first only');
// A second the core will not compare: said so, and nothing of it drawn.
await choose(page, '#file-b', 'grey');
await page.waitForFunction(() => document.querySelector('#compare .compare-status.failed'));
view = await seen(page);
same([view.names, view.diagram, view.legend3d, view.slices], ['a.icc and grey.icc not compared: B (grey.icc): no forward ' +
  'transform to compare.', [], [], [0, 1, 2].map(() => ['gamut slice'])], 'a second that is not compared');
await choose(page, '#file-b', 'c');
await compared(page, 'a.icc', 'c.icc');
// Stopping the comparison takes the second away everywhere.
await page.click('#compare-clear');
await settled(page);
view = await seen(page);
same([view.shown, view.second, view.diagram, view.words3d.includes('Drawn with it'), view.legend3d, view.slices],
  [false, '', [], false, [], [0, 1, 2].map(() => ['gamut slice'])], 'comparison stopped');
same(page.errors, [], 'no script errors');
same(page.requests.filter((url) => url !== pageUrl), [], 'nothing fetched');
await page.close();

// The last choice wins: a second chosen while the comparison of the one before is still
// being made replaces it.
const racing = await open(400);
await choose(racing, '#file', 'a');
await examined(racing, 'a.icc');
await choose(racing, '#file-b', 'b');
await new Promise((resolve) => setTimeout(resolve, 100));
await choose(racing, '#file-b', 'c');
await compared(racing, 'a.icc', 'c.icc');
await new Promise((resolve) => setTimeout(resolve, 600));
view = await seen(racing);
same([view.second, view.names], ['Compared with: c.icc', 'A: a.icc (Test A); B: c.icc (Test C).'], 'the last second chosen wins');
same(await racing.evaluate(() => window.asked), [['a.icc', 'b.icc'], ['a.icc', 'c.icc']], 'the pairs asked for');
// A second before any first waits for it.
const early = await open();
await choose(early, '#file-b', 'b');
await settled(early);
same((await seen(early)).names, 'b.icc will be compared with the first profile chosen.', 'a second alone waits');
await choose(early, '#file', 'a');
await compared(early, 'a.icc', 'b.icc');
same(racing.errors.concat(early.errors), [], 'no script errors in the race');

// The core's own comparison, through the worker: what the page says is what the core's
// comparison says (velunor-check --compare --json on the same files), in compare.js's words.
const words = await import(pathToFileURL(path.resolve(unitFolder, '../../../web/compare.js')).href);
const real = await open(null);
// (An image is compared by its profile: the command line is given that profile's file.)
for (const [first, second, asFile = second] of [['a', 'c'], ['b', 'b'], ['a', 'grey'], ['a', 'junk'], ['a', 'photo', 'c']]) {
  await choose(real, '#file', first);
  await examined(real, `${first}.icc`);
  await choose(real, '#file-b', second);
  await real.waitForFunction(() => document.querySelector('#compare .compare-names, #compare .compare-status.failed'),
    { timeout: 60000 });
  await settled(real);
  const run = spawnSync(velunorCheck, ['--compare', '--json', '--boundary', files[first], files[asFile]], { encoding: 'utf8' });
  view = await seen(real);
  const secondName = path.basename(files[second]);
  const label = `${first}.icc against ${secondName}, by the core`;
  if (run.status !== 0) {
    // The command line names the file; the page names it as B or A.
    const reason = run.stderr.trim().split('\n').pop().replace(/^velunor-check: [^:]*: /, '');
    same([run.status, view.names], [2, `${first}.icc and ${secondName} not compared: B (${secondName}): ${reason}.`],
      `${label}: refused as the command line refuses it`);
    continue;
  }
  const native = JSON.parse(run.stdout);
  same(view.figures, words.figureLines(native.compare).map(([term, text]) => [term, text.replace(/\s+/g, ' ')]),
    `${label}: the figures`);
  same(view.tables.at(-1).rows.map(([marked, signature, , , state]) => [marked, signature, state]),
    words.tagRows(native.a, native.b, native.compare.tags).map((row) => [row.state !== 'same', row.signature,
      words.stateWords[row.state]]), `${label}: the tag rows`);
  same(view.names, `A: ${first}.icc (${native.a.description}); B: ${secondName} (${native.b.description}).`,
    `${label}: the names`);
  check(first !== second || (await real.evaluate(() => document.querySelector('.compare-identical')?.textContent)) ===
    'The two profiles are the same bytes.', `${label}: said to be the same bytes`);
}
same(real.errors, [], 'no script errors with the core\'s comparisons');
await real.close();

await browser.close();
if (failures.length > 0) {
  console.error(`${failures.length} comparison checks failed`);
  process.exit(1);
}
console.log('comparison: chosen, dropped, two at once, either replaced, the last choice winning; figures, swatches, tags, diagram and 3D');
