// What the page shows of a profile's transforms, in a real browser (Debian's chromium, headless,
// through puppeteer-core), on profiles this test builds: the summary's readings (media white,
// black point, round trip, calibration) against velunor-check's record of the same bytes, the
// gamut's outline on the diagram and its a* b* slices as the record gives them, each tone
// curve's effective gamma, the reference curves on request (by mouse and by keyboard) and
// the vcgt's curves.
//   node transforms_test.mjs PAGE.html CHROMIUM VELUNOR_CHECK UNIT_TESTS_FOLDER
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { checks, launch, watchRequests } from './browser.mjs';

const [pagePath, chromium, velunorCheck, unitFolder] = process.argv.slice(2);
const { buildProfile, tag, bytes, sig, be16, be32, s15 } = await import(pathToFileURL(path.resolve(unitFolder, 'profile_builder.js')).href);
const { readingLines } = await import(pathToFileURL(path.resolve(unitFolder, '../../../web/transform_figures.js')).href);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-transforms-'));
const { failures, check, same } = checks();

// A vcgt table of three channels, 256 entries of 16 bits: red as is, green and blue scaled.
const vcgt = (scales) => bytes(sig('vcgt'), be32(0), be32(0), be16(3), be16(256), be16(2),
  scales.map((s) => Array.from({ length: 256 }, (_, k) => be16(Math.round(s * k * 257)))));
// A whole mft2 of identity tables and a CLUT of `grid` points a side, its entries
// at(coordinates 0 to 1) (16-bit values).
function mft2(grid, inputs, outputs, at) {
  const clut = [];
  for (let n = 0; n < grid ** inputs; n++) {
    const c = [];
    for (let i = inputs - 1, rest = n; i >= 0; i--, rest = Math.floor(rest / grid)) {
      c[i] = (rest % grid) / (grid - 1);
    }
    clut.push(at(c).map((v) => be16(Math.round(Math.max(0, Math.min(65535, v))))));
  }
  const ramp = [be16(0), be16(65535)];
  return bytes(sig('mft2'), be32(0), inputs, outputs, grid, 0, [1, 0, 0, 0, 1, 0, 0, 0, 1].map(s15), be16(2), be16(2),
    new Array(inputs).fill(ramp), clut, new Array(outputs).fill(ramp));
}
// An RGB printer: L* 20 to 80, a* and b* from the channels' differences (the legacy 16-bit
// Lab of mft2), and its inverse.
const toLab = ([r, g, b]) => [(20 + 20 * (r + g + b)) * 652.8, (60 * (r - g) + 128) * 256, (60 * (g - b) + 128) * 256];
const fromLab = ([cl, ca, cb]) => {
  const [L, a, b] = [(cl * 65535) / 652.8, (ca * 65535) / 256 - 128, (cb * 65535) / 256 - 128];
  const g = ((L - 20) / 20 - a / 60 + b / 60) / 3;
  return [g + a / 60, g, g - b / 60].map((v) => v * 65535);
};
const printer = buildProfile({ cls: 'prtr', space: 'RGB ', pcs: 'Lab ', tags: [
  { sig: 'desc', data: tag.desc('Test RGB printer') }, { sig: 'wtpt', data: tag.xyz(0.85, 0.88, 0.7) },
  { sig: 'bkpt', data: tag.xyz(0.03, 0.031, 0.026) },
  { sig: 'A2B0', data: mft2(9, 3, 3, toLab) }, { sig: 'A2B1', same: 3 },
  { sig: 'B2A0', data: mft2(9, 3, 3, fromLab) }, { sig: 'B2A1', same: 5 }] });
const display = buildProfile({ tags: [
  { sig: 'desc', data: tag.desc('Test calibrated display') }, { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) },
  { sig: 'rXYZ', data: tag.xyz(0.4361, 0.2225, 0.0139) }, { sig: 'gXYZ', data: tag.xyz(0.3851, 0.7169, 0.0971) },
  { sig: 'bXYZ', data: tag.xyz(0.1431, 0.0606, 0.7141) },
  { sig: 'rTRC', data: tag.gamma(2.2) },
  { sig: 'gTRC', data: tag.table(Array.from({ length: 256 }, (_, k) => Math.round(65535 * (k / 255) ** 1.8))) },
  { sig: 'bTRC', data: tag.identity() },
  { sig: 'vcgt', data: vcgt([1, 0.8, 0.6]) }] });

const write = (name, data) => {
  const file = path.join(work, name);
  fs.writeFileSync(file, data);
  return file;
};
const recordOf = (file) => JSON.parse(spawnSync(velunorCheck, ['--json', '--boundary', file], { encoding: 'utf8', maxBuffer: 1 << 28 })
  .stdout.split('\n')[0]);

const { browser } = await launch(chromium, ['--lang=en-US']);

async function examine(file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  page.requests = watchRequests(page);
  await page.evaluateOnNewDocument(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => list.getEntries().forEach((entry) => window.longTasks.push(entry.duration)))
      .observe({ type: 'longtask', buffered: true });
  });
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state), { timeout: 60000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  return page;
}

// What the page shows of the transforms, read off it.
const seen = (page) => page.evaluate(() => {
  const text = (e) => e.textContent.replace(/\s+/g, ' ').trim();
  const shown = (id) => !document.getElementById(id).hidden;
  return {
    heading: shown('readings-heading') ? text(document.getElementById('readings-heading')) : null,
    readings: [...document.querySelectorAll('#readings dt')].map((dt) => [text(dt), text(dt.nextElementSibling)]),
    outline: [...document.querySelectorAll('#chroma-svg polygon.outline')].map((p) => p.getAttribute('class')),
    diagram: shown('chroma-figure'),
    slices: shown('slices-figure') ? [...document.querySelectorAll('#slices .slice-chart')].map((chart) => ({
      title: text(chart.querySelector('.chart-title')), drawn: chart.querySelectorAll('polygon.slice').length,
      missing: chart.querySelector('.lut-missing') ? text(chart.querySelector('.lut-missing')) : null,
      references: chart.querySelectorAll('polygon.reference').length,
      axes: [...chart.querySelectorAll('text.axis-name')].map(text) })) : null,
    gammas: [...document.querySelectorAll('#curves-gamma li')].map(text),
    curves: document.querySelectorAll('#curves-svg polyline').length,
    referenceLegend: [...document.querySelectorAll('#curves-reference-legend li')].map(text),
    vcgt: document.getElementById('vcgt-svg') ? {
      lines: document.querySelectorAll('#vcgt-svg polyline').length,
      legend: [...document.querySelectorAll('#vcgt .legend li')].map(text),
      axis: [...document.querySelectorAll('#vcgt-svg text.axis-name')].map(text) } : null,
  };
});

// The slices the record gives, as the page is to show them: a chart each, drawn or said to be
// out of reach; none where the record has none.
const slicesOf = (record) => {
  const slices = record.gamut?.boundary?.slices;
  return Array.isArray(slices) && slices.length > 0 ? slices.map((s) => ({ title: `L* ${s.l}`, drawn: s.points.length >= 3 ? 1 : 0,
    missing: s.points.length === 0 ? `The solid does not reach L* ${s.l}.` : null, references: 0,
    axes: s.points.length === 0 ? [] : ['a*', 'b*'] })) : null;
};
const hasOutline = (record) => (record.gamut?.boundary?.outline ?? []).length >= 3;

// The printer: its paper white, black point and round trip, as the record has them; its
// gamut's outline (no primaries: drawn alone) and slices where the record has them.
{
  const file = write('printer.icc', printer.bytes);
  const record = recordOf(file);
  check(record.round_trip !== null && record.white.media !== null && record.gamut !== null,
    `printer: the record has no round trip, media white or gamut: ${JSON.stringify([record.round_trip, record.white.media, record.gamut])}`);
  const page = await examine(file);
  const got = await seen(page);
  same(got.heading, 'Read through the transforms', 'printer: the readings\' heading');
  same(got.readings, readingLines(record), 'printer: the readings are the record\'s');
  same(got.readings.map(([term]) => term), ['Media white', 'Black point', 'Round trip'], 'printer: the readings');
  const media = record.white.media;
  check(got.readings[0]?.[1].startsWith(`x ${media.x.toFixed(4)}, y ${media.y.toFixed(4)}, ${Math.round(media.cct)} K`) &&
    got.readings[0][1].includes('the paper, wtpt as stored'), `printer: the media white says ${got.readings[0]}`);
  check(got.readings[1]?.[1].startsWith('bkpt as stored: X 0.0300, Y 0.0310, Z 0.0260; the darkest colour the device reaches: ' +
    `L* ${record.gamut.darkest.L.toFixed(2)}`), `printer: the black point says ${got.readings[1]}`);
  const trip = record.round_trip;
  check(got.readings[2]?.[1].startsWith(`ΔE2000 mean ${trip.mean.toFixed(2)}, 95th percentile ${trip.p95.toFixed(2)}, ` +
    `max ${trip.max.toFixed(2)} at device value (`) && got.readings[2][1].endsWith('(A2B1 → B2A1 → A2B1, 729 device values)'),
  `printer: the round trip says ${got.readings[2]}`);
  same([got.diagram, got.outline], hasOutline(record) ? [true, ['outline alone']] : [false, []], 'printer: the outline');
  same(got.slices, slicesOf(record), 'printer: the slices');
  same([got.gammas, got.vcgt], [[], null], 'printer: no tone curves, no calibration');
  check(page.requests.length === 1, `printer: requests beyond the page: ${page.requests}`);
  await page.close();
}

// The calibrated display: its calibration, the effective gammas, the vcgt's curves; the
// reference curves on request, by mouse and by keyboard; its outline beside the triangle.
{
  const file = write('display.icc', display.bytes);
  const record = recordOf(file);
  check(record.calibration?.kind === 'table', `display: the record's calibration is ${JSON.stringify(record.calibration)?.slice(0, 80)}`);
  const page = await examine(file);
  const got = await seen(page);
  same(got.readings, readingLines(record), 'display: the readings are the record\'s');
  same(got.readings.map(([term]) => term), ['Black point', 'Calibration'], 'display: the readings');
  check(got.readings[1]?.[1].startsWith('vcgt, a table of 3 channels (drawn with the tone curves); the white it gives: '),
    `display: the calibration says ${got.readings[1]}`);
  // gTRC's points are its 256 entries: mid-grey lies halfway between the 128th and the 129th.
  const mid = (Math.round(65535 * (127 / 255) ** 1.8) + Math.round(65535 * (128 / 255) ** 1.8)) / 2 / 65535;
  same(got.gammas, ['rTRC: effective gamma 2.20 (the curve\'s own)',
    `gTRC: effective gamma ${(Math.log(mid) / Math.log(0.5)).toFixed(2)} (log output / log input at input 0.5)`,
    'bTRC: effective gamma 1.00 (the curve\'s own)'], 'display: the effective gammas');
  same(got.vcgt, { lines: 3, legend: ['red: 1.000 at full drive', 'green: 0.800 at full drive', 'blue: 0.600 at full drive'],
    axis: ['drive', 'video card output'] }, 'display: the calibration\'s curves');
  same([got.curves, got.referenceLegend], [3, []], 'display: the tone curves alone');
  same([got.outline.length, got.slices], hasOutline(record) ? [1, slicesOf(record)] : [0, slicesOf(record)], 'display: outline and slices');
  // sRGB's switch beside the diagram draws its slices too, dashed, where the gamut has them.
  await page.click('#reference-0');
  same((await seen(page)).slices, slicesOf(record)?.map((chart) => ({ ...chart, references: chart.drawn })) ?? null,
    'display: sRGB\'s slices beside the gamut\'s');
  await page.click('#reference-0');
  // The reference curves: the button pressed by mouse, then again by keyboard.
  await page.click('#curves-references');
  const beside = await seen(page);
  same([beside.curves, beside.referenceLegend, await page.$eval('#curves-references', (b) => b.getAttribute('aria-pressed'))],
    [6, ['sRGB (reference)', 'gamma 2.2 (reference)', 'L* (reference)'], 'true'], 'display: the reference curves drawn');
  await page.$eval('#curves-svg', (svg) => svg.focus());
  const readout = await page.$eval('#curves-readout', (e) => e.textContent);
  // rTRC's gamma is 2.2 as a u8Fixed8Number holds it: 563 / 256.
  check(readout.startsWith(`input 0.500: rTRC ${(0.5 ** (563 / 256)).toFixed(4)}; gTRC `) && readout.includes('; sRGB 0.2140; gamma 2.2 0.2176; L* 0.1842'),
    `display: the readout with the references is ${readout}`);
  await page.focus('#curves-references');
  await page.keyboard.press('Enter');
  const alone = await seen(page);
  same([alone.curves, alone.referenceLegend], [3, []], 'display: the reference curves taken away by keyboard');
  // The vcgt's chart read by keyboard.
  await page.$eval('#vcgt-svg', (svg) => svg.focus());
  same(await page.$eval('#curves-readout', (e) => e.textContent), 'vcgt, input 0.500: red 0.5000; green 0.4000; blue 0.3000',
    'display: the vcgt\'s readout');
  const longest = Math.max(0, ...await page.evaluate(() => window.longTasks));
  check(longest <= 50, `display: a main-thread task of ${longest} ms`);
  await page.close();
}

// A file after another: nothing of the first one's readings, slices or calibration stays.
{
  const page = await examine(write('display.icc', display.bytes));
  await (await page.$('#file')).uploadFile(write('one-byte.icc', Buffer.from([0x42])));
  await page.waitForFunction(() => document.body.dataset.state === 'failed', { timeout: 60000 });
  const got = await seen(page);
  same([got.heading, got.readings, got.slices, got.vcgt, got.gammas], [null, [], null, null, []], 'after a failure: the views before');
  await page.close();
}

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
console.log(`transform views: ${failures.length} failures`);
process.exit(failures.length === 0 ? 0 : 1);
