// The page's views beside the report, in a real browser (Debian's chromium, headless, through
// puppeteer-core), on profiles and images this test builds: the summary, the tag table and its
// notes, the tone curves and the chromaticity diagram, and profiles inside images with Save
// profile. Every report shown still equals the command line's on the same profile bytes.
//   node inspector_test.mjs PAGE.html CHROMIUM VELUNOR UNIT_TESTS_FOLDER
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { checks, launch, watchRequests } from './browser.mjs';

const [pagePath, chromium, velunor, unitFolder] = process.argv.slice(2);
const { buildProfile, tag } = await import(pathToFileURL(path.resolve(unitFolder, 'profile_builder.js')).href);
const images = await import(pathToFileURL(path.resolve(unitFolder, 'image_builder.js')).href);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-inspector-'));
const { failures, check, same } = checks();

// The profiles: an RGB display profile of each version, a grey, a CMYK and a Lab one.
const srgbPrimaries = [
  { sig: 'rXYZ', data: tag.xyz(0.4361, 0.2225, 0.0139) },
  { sig: 'gXYZ', data: tag.xyz(0.3851, 0.7169, 0.0971) },
  { sig: 'bXYZ', data: tag.xyz(0.1431, 0.0606, 0.7141) },
];
const v2 = buildProfile({ tags: [
  { sig: 'desc', data: tag.desc('Test RGB v2') },
  { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) },
  ...srgbPrimaries,
  { sig: 'rTRC', data: tag.gamma(2.2) },
  { sig: 'gTRC', same: 5 },
  { sig: 'bTRC', data: tag.table([0, 16384, 40000, 65535]) },
] });
const chad = [1.0479, 0.0229, -0.0502, 0.0296, 0.9904, -0.0171, -0.0092, 0.0151, 0.7519];
const v4 = buildProfile({ version: [4, 3, 0], tags: [
  { sig: 'desc', data: tag.mluc([['de', 'DE', 'Test-RGB v4'], ['en', 'US', 'Test RGB v4']]) },
  { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) },
  ...srgbPrimaries,
  { sig: 'chad', data: tag.sf32(chad) },
  { sig: 'rTRC', data: tag.para(3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]) },
  { sig: 'gTRC', same: 6 },
  { sig: 'bTRC', same: 6 },
  { sig: 'A2B0', data: tag.multi('mAB ', 3, 3, [9, 9, 9]) },
] });
const grey = buildProfile({ space: 'GRAY', tags: [
  { sig: 'desc', data: tag.desc('Test grey') }, { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) },
  { sig: 'kTRC', data: tag.gamma(1.8) }] });
const cmyk = buildProfile({ cls: 'prtr', space: 'CMYK', pcs: 'Lab ', tags: [
  { sig: 'desc', data: tag.desc('Test CMYK') }, { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) },
  { sig: 'A2B0', data: tag.multi('mAB ', 4, 3, [5, 5, 5, 5]) }] });
const lab = buildProfile({ cls: 'abst', space: 'Lab ', pcs: 'Lab ', tags: [
  { sig: 'desc', data: tag.desc('Test Lab') }, { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) }] });

const write = (name, bytes) => {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
};
const cli = (bytes) => spawnSync(velunor, [write('cli.icc', bytes)]).stdout;

const { browser, saved } = await launch(chromium, ['--lang=en-US']);

// Opens the page (with the browser's languages given), gives it a file, waits for the result.
async function examine(file, languages = null) {
  const page = await browser.newPage();
  if (languages) {
    await page.evaluateOnNewDocument((list) => {
      Object.defineProperty(navigator, 'languages', { get: () => list });
    }, languages);
  }
  page.requests = watchRequests(page);
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state), { timeout: 60000 });
  // The tag table and the map are drawn a few hundred rows a frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  return page;
}


// The verdict and findings as velunor-check writes them for `file`, as the page shows them.
function checkLines(file) {
  const lines = spawnSync(velunor.replace(/velunor$/, 'velunor-check'), [file], { encoding: 'utf8' }).stdout.split('\n');
  return { verdict: `Verdict: ${lines[0].replace(/^[^:]*: /, '')}`,
    findings: lines.slice(1).filter(Boolean).map((line) => [line.trim().split(' ')[1], line.trim()]) };
}
const findingsSeen = (page) => page.evaluate(() => ({
  verdict: document.getElementById('verdict').textContent,
  findings: [...document.querySelectorAll('#findings .finding')].map((b) => [b.dataset.code, b.textContent]),
}));

// What the views show, read off the page.
const views = (page) => page.evaluate(() => {
  const text = (e) => e.textContent.replace(/\s+/g, ' ').trim();
  const visible = (id) => !document.getElementById(id).hidden;
  const summary = {};
  const terms = [...document.querySelectorAll('#summary-list dt')];
  terms.forEach((dt) => { summary[text(dt)] = text(dt.nextElementSibling); });
  return {
    status: document.getElementById('status').textContent,
    summary,
    rows: [...document.querySelectorAll('#tag-rows [role=row]')].map((row) => [...row.querySelectorAll('[role=cell]')].map(text)),
    curves: visible('curves-figure') ? document.querySelectorAll('#curves-svg polyline').length : null,
    legend: [...document.querySelectorAll('#curves-legend li')].map(text),
    diagram: visible('chroma-figure') ? {
      locus: document.querySelectorAll('#chroma-svg polygon.locus').length,
      gamut: document.querySelectorAll('#chroma-svg polygon.gamut').length,
      marks: [...document.querySelectorAll('#chroma-svg [data-value]')].map((e) => e.dataset.value),
      which: document.getElementById('chroma-which').textContent,
      chadSwitch: !document.getElementById('native-switch').hidden,
    } : null,
    report: document.getElementById('report').textContent,
    verdict: { line: document.getElementById('verdict').textContent,
      findings: [...document.querySelectorAll('#findings .finding')].map((b) => [b.dataset.code, b.textContent]) },
  };
});

// A v2 RGB profile: the summary, the rows with their types and shared data, three curves, the
// diagram with its locus; a reference gamut turned on; a row marks its span in the map.
{
  const page = await examine(write('v2.icc', v2.bytes));
  const seen = await views(page);
  const expected = {
    Description: 'Test RGB v2', Class: 'mntr (display)', 'Colour space': 'RGB (RGB)',
    'Connection space': 'XYZ (XYZ)', Version: '2.1.0', 'Rendering intent': '0 (perceptual)',
    'White point': 'x 0.3457, y 0.3585, 5001 K', Tags: '8',
  };
  same(Object.fromEntries(Object.keys(seen.summary).filter((key) => key in expected).map((key) => [key, seen.summary[key]])),
    expected, 'v2: the summary');
  // The lines the summary has beyond those (colour_test.mjs tests them in full).
  same(Object.keys(seen.summary).filter((key) => !(key in expected)), ['Duv', 'White from', 'Gamut volume',
    'Gamut coverage', 'Created', 'Creator', 'Device', 'Flags', 'Profile ID'], 'v2: the summary\'s other lines');
  // What is damaged is said by the findings, velunor-check's own: nothing but the missing
  // copyright and the builder's zero date.
  same(await findingsSeen(page), checkLines(path.join(work, 'v2.icc')), 'v2: the verdict and findings');
  same(seen.verdict.findings.map(([code]) => code), ['zero-date', 'missing-tag'], 'v2: the codes');
  const at = (i) => [String(v2.entries.offset[i]), String(v2.entries.size[i])];
  same(seen.rows.map((r) => r.slice(0, 6)), [
    ['0', 'desc', 'desc', ...at(0), ''], ['1', 'wtpt', 'XYZ', ...at(1), ''],
    ['2', 'rXYZ', 'XYZ', ...at(2), ''], ['3', 'gXYZ', 'XYZ', ...at(3), ''], ['4', 'bXYZ', 'XYZ', ...at(4), ''],
    ['5', 'rTRC', 'curv', ...at(5), '6'], ['6', 'gTRC', 'curv', ...at(5), '5'], ['7', 'bTRC', 'curv', ...at(7), ''],
  ], 'v2: the tag table');
  // rTRC and gTRC share their data: one curve, drawn once and named for both.
  same(seen.curves, 2, 'v2: the curves drawn');
  same(seen.legend, ['rTRC, gTRC: gamma 2.2', 'bTRC: table of 4 entries'], 'v2: the curves named');
  same(seen.diagram && [seen.diagram.locus, seen.diagram.gamut, seen.diagram.chadSwitch], [1, 1, false], 'v2: the diagram');
  // As stored: sRGB's primaries adapted to D50.
  same(seen.diagram?.marks, ['R: x 0.6485, y 0.3309', 'G: x 0.3212, y 0.5979', 'B: x 0.1559, y 0.0660',
    'white: x 0.3457, y 0.3585'], 'v2: the primaries and white');
  check(seen.report === cli(v2.bytes).toString('latin1'), 'v2: the report is not the command line\'s');
  await page.click('#reference-0');
  check(await page.$$eval('#chroma-svg polygon.reference', (list) => list.length) === 1, 'v2: sRGB\'s triangle is not drawn');
  await page.focus('#tag-rows [role=row]:nth-child(6)');
  check(await page.$eval('#map-svg rect.linked', (rect) => rect.dataset.key) === at(5).join(':'),
    'v2: focusing a row does not mark its span');
  // The diagram's values are reached by keyboard too.
  await page.$eval('#chroma-svg', (svg) => svg.focus());
  await page.keyboard.press('ArrowRight');
  same(await page.$eval('#chroma-readout', (e) => e.textContent), 'G: x 0.3212, y 0.5979', 'v2: the diagram by keyboard');
  check(page.requests.length === 1, `v2: requests beyond the page: ${page.requests}`);
  await page.close();
}

// A v4 profile: its mluc description in the browser's language (the report's line is empty),
// the notes on the rows, the parametric curve, chad's switch to the native white.
for (const [languages, description] of [[['de-DE', 'de'], 'Test-RGB v4'], [['fr-FR'], 'Test RGB v4']]) {
  const page = await examine(write('v4.icc', v4.bytes), languages);
  const seen = await views(page);
  same(seen.summary.Description, description, `v4 in ${languages[0]}: the description`);
  same(seen.summary.Version, '4.3.0', 'v4: the version');
  same(seen.rows.map((r) => [r[1], r[2], r[6]]), [
    ['desc', 'mluc', `text (${languages[0] === 'de-DE' ? 'de-DE' : 'en-US'}): ${description}`],
    ['wtpt', 'XYZ', ''], ['rXYZ', 'XYZ', ''], ['gXYZ', 'XYZ', ''], ['bXYZ', 'XYZ', ''], ['chad', 'sf32', ''],
    ...['rTRC', 'gTRC', 'bTRC'].map((name) => [name, 'para',
      'parametric curve, function type 3: g = 2.399994, a = 0.947861, b = 0.052139, c = 0.077393, d = 0.040451']),
    ['A2B0', 'mAB', 'mAB: 3 input, 3 output channels, grid 9 × 9 × 9'],
  ], `v4 in ${languages[0]}: the tag table's notes`);
  same(seen.legend, ['rTRC, gTRC, bTRC: parametric type 3: gamma 2.4, a 0.94786, b 0.05214, c 0.0774, d 0.04045'],
    'v4: the curves named');
  check(seen.diagram?.chadSwitch === true && seen.diagram.which.includes('as stored'), 'v4: no switch to the native white');
  await page.click('#native');
  const native = await views(page);
  check(native.diagram.which.includes('native white'), 'v4: the caption does not say the native white is shown');
  check(native.diagram.marks[3].startsWith('white: x 0.31'), `v4: the native white is ${native.diagram.marks[3]}`);
  check(seen.report === cli(v4.bytes).toString('latin1'), 'v4: the report is not the command line\'s');
  await page.close();
}

// Primaries outside the usual square (x 0.92, y below 0) stay inside the diagram, on axes
// of one scale; a span chosen by keyboard in the map marks its rows.
{
  const wide = buildProfile({ tags: [
    { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) },
    { sig: 'rXYZ', data: tag.xyz(0.92, 0.06, 0.02) },
    { sig: 'gXYZ', data: tag.xyz(0.1, 0.85, 0.05) },
    { sig: 'bXYZ', data: tag.xyz(0.2, -0.03, 0.83) },
  ] });
  const page = await examine(write('wide.icc', wide.bytes));
  const diagram = await page.evaluate(() => {
    const svg = document.getElementById('chroma-svg');
    const [, , width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
    const circles = [...svg.querySelectorAll('circle')].map((c) => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]);
    const ticks = Object.fromEntries([...svg.querySelectorAll('text')].map((t) => [t.textContent + (Number(t.getAttribute('y')) > height - 40 ? 'x' : 'y'),
      [Number(t.getAttribute('x')), Number(t.getAttribute('y'))]]));
    return { width, height, circles, ticks };
  });
  check(diagram.circles.every(([x, y]) => x >= 0 && x <= diagram.width && y >= 0 && y <= diagram.height),
    `wide gamut: points drawn outside the diagram: ${JSON.stringify(diagram.circles)}`);
  const xUnit = diagram.ticks['0.4x'][0] - diagram.ticks['0.2x'][0];
  const yUnit = diagram.ticks['0.2y'][1] - diagram.ticks['0.4y'][1];
  check(Math.abs(xUnit - yUnit) < 0.01, `wide gamut: x and y have different scales (${xUnit} and ${yUnit} a 0.2)`);
  await page.$eval('#map-svg', (svg) => svg.focus());
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  const marked = await page.$$eval('#tag-rows [role=row].linked', (rows) => rows.map((r) => r.firstChild.textContent));
  same(marked, ['0'], 'wide gamut: the span chosen in the map does not mark its row');
  await page.close();
}

// Curves and diagram only where the profile has them.
for (const [name, profile, curves] of [['grey', grey, 1], ['cmyk', cmyk, null], ['lab', lab, null]]) {
  const page = await examine(write(`${name}.icc`, profile.bytes));
  const seen = await views(page);
  same([seen.curves, seen.diagram], [curves, null], `${name}: the curves and the diagram`);
  check(seen.rows.length === profile.entries.signature.length, `${name}: ${seen.rows.length} rows`);
  await page.close();
}

// Profiles inside images, each format made here; Save profile gives the embedded bytes.
const { jpeg, app0, iccSegments, png, ihdr, idat, iccp, tiff, width, iccTag, webp, vp8x, vp8l, iccFlag } = images;
const embedded = v2.bytes;
const cases = [
  ['photo.jpg', jpeg([app0, ...iccSegments(embedded, 1)]), '1 segment'],
  ['photo3.jpg', jpeg([app0, ...iccSegments(embedded, 3, [2, 1, 3])]), '3 segments'],
  ['image.png', png([ihdr, iccp(embedded), idat]), 'iCCP chunk'],
  ['little.tif', tiff('II', [[width, iccTag(embedded)]]), 'tag 34675'],
  ['big.tif', tiff('MM', [[width, iccTag(embedded)]]), 'tag 34675'],
  ['image.webp', webp([vp8x(iccFlag), ['ICCP', embedded], vp8l]), 'ICCP chunk'],
];
for (const [name, bytes, detail] of cases) {
  const page = await examine(write(name, bytes));
  const seen = await views(page);
  check(seen.status.startsWith(`Test RGB v2 profile embedded in ${name}, ${detail}: `), `${name}: the status says ${seen.status}`);
  const expected = cli(embedded);
  check(seen.report === expected.toString('latin1'), `${name}: the report is not the command line's on its profile`);
  const report = await saved(page, '#save', `${name.replace(/\.[^.]*$/, '')}.txt`);
  check(report && report.equals(expected), `${name}: Save report does not give the report`);
  const profile = await saved(page, '#save-profile', `${name.replace(/\.[^.]*$/, '')}.icc`);
  check(profile && profile.equals(Buffer.from(embedded)), `${name}: Save profile does not give the embedded bytes`);
  await page.close();
}
{
  const page = await examine(write('plain.png', png([ihdr, idat])));
  const seen = await views(page);
  same(seen.status, 'plain.png: not examined: The image holds no ICC profile.', 'an image without a profile');
  check(seen.report === '' && seen.rows.length === 0, 'an image without a profile: something is shown');
  check(await page.$eval('#save-profile', (b) => b.hidden) && await page.$eval('#save', (b) => b.disabled),
    'an image without a profile: something can be saved');
  await page.close();
}

// The verdict and the findings: a profile with planted faults (no cprt, intent 7, a D65
// illuminant; the builder's zero date a warning besides) has them listed, each as velunor-check
// says it; choosing one by keyboard marks
// its row and its span. The same profile without them is valid.
{
  // The sample profile is valid: dated, with its copyright.
  const faultless = await examine(path.resolve(unitFolder, '..', '..', '..', 'samples', 'velunor-srgb.icc'));
  same(await findingsSeen(faultless), { verdict: 'Verdict: valid', findings: [] }, 'faultless: the verdict');
  await faultless.close();
  const planted = buildProfile({ intent: 7, illuminant: [0.9505, 1, 1.089], tags: [
    { sig: 'desc', data: tag.desc('Planted') }, { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) },
    { sig: 'kTRC', data: tag.gamma(2.2) }], space: 'GRAY' });
  const file = write('planted.icc', planted.bytes);
  const page = await examine(file);
  const seen = await findingsSeen(page);
  // The command line's own lines for the same bytes, less their indent.
  const lines = spawnSync(velunor.replace(/velunor$/, 'velunor-check'), [file], { encoding: 'utf8' }).stdout.split('\n');
  same(seen.verdict, `Verdict: ${lines[0].replace(/^[^:]*: /, '')}`, 'planted: the verdict is velunor-check\'s');
  same(seen.findings.map(([, text]) => text), lines.slice(1).filter(Boolean).map((l) => l.trim()),
    'planted: the findings are velunor-check\'s lines');
  same(seen.findings.map(([code]) => code), ['zero-date', 'bad-intent', 'illuminant-not-d50', 'missing-tag'],
    'planted: the codes');
  same(seen.verdict, 'Verdict: noncompliant, 3 findings, 1 warning', 'planted: the verdict');
  // A tag's finding, chosen by Tab and Enter: its row focused and marked, its span marked. The
  // missing cprt leads nowhere; the intent leads to the header's span.
  const index = seen.findings.findIndex(([code]) => code === 'bad-intent');
  await page.focus(`#findings li:nth-child(${index + 1}) .finding`);
  await page.keyboard.press('Enter');
  same(await page.$$eval('#map-svg .linked', (list) => list.map((e) => e.getAttribute('class'))), ['header linked'],
    'planted: the intent marks the header');
  await page.close();
}
{
  // A finding of a tag: a v4 profile whose desc is v2's type.
  const wrong = buildProfile({ version: [4, 3, 0], space: 'GRAY', tags: [
    { sig: 'desc', data: tag.desc('Wrong type') }, { sig: 'cprt', data: tag.mluc([['en', 'US', 'None']]) },
    { sig: 'wtpt', data: tag.xyz(0.9642, 1, 0.8249) }, { sig: 'kTRC', data: tag.gamma(2.2) }] });
  const page = await examine(write('wrong.icc', wrong.bytes));
  const seen = await findingsSeen(page);
  const index = seen.findings.findIndex(([code]) => code === 'wrong-type');
  check(index >= 0, `wrong type: no wrong-type among ${JSON.stringify(seen.findings)}`);
  check(await page.$$eval('#findings .finding', (list) => list.every((b) => b.tabIndex === 0 && !b.disabled)),
    'wrong type: a finding is not in the tab order');
  await page.focus(`#findings li:nth-child(${index + 1}) .finding`);
  await page.keyboard.press('Enter');
  const key = `${wrong.entries.offset[0]}:${wrong.entries.size[0]}`;
  same(await page.evaluate(() => [document.activeElement.getAttribute('role'), document.activeElement.dataset.key,
    [...document.querySelectorAll('#tag-rows .linked')].map((r) => r.dataset.key),
    [...document.querySelectorAll('#map-svg rect.linked')].map((r) => r.dataset.key)]), ['row', key, [key], [key]],
  'wrong type: the finding focuses and marks its row and marks its span');
  await page.click(`#findings li:nth-child(${index + 1}) .finding`);
  same(await page.evaluate(() => document.activeElement.dataset.key), key, 'wrong type: a click leads to the row too');
  await page.close();
}
// A profile cut short of its declared size: the report fails as the command line's does, and
// the verdict and findings are still velunor-check's, every one; nothing else is drawn.
{
  const file = write('truncated.icc', v2.bytes.slice(0, 300));
  const page = await examine(file);
  const seen = await views(page);
  same(seen.status, 'truncated.icc: not examined: Error when reading profile.', 'truncated: the status');
  same(seen.report, cli(v2.bytes.slice(0, 300)).toString('utf8'), 'truncated: the report is the command line\'s');
  const expected = checkLines(file);
  same(await findingsSeen(page), expected, 'truncated: the verdict and findings are velunor-check\'s');
  check(expected.verdict.startsWith('Verdict: critical') && expected.findings.length >= 5,
    `truncated: velunor-check says ${JSON.stringify(expected)}`);
  same(expected.findings[0][0], 'size-mismatch', 'truncated: the first finding');
  check(await page.$eval('#summary', (e) => !e.hidden), 'truncated: the verdict is hidden');
  same([Object.keys(seen.summary), seen.rows.length, seen.curves, seen.diagram], [[], 0, null, null],
    'truncated: views beyond the verdict drawn');
  check(await page.$eval('#tags', (e) => e.hidden) && await page.$eval('#map-figure', (e) => e.hidden),
    'truncated: the tag table or the map is shown');
  await page.close();
}

// A profile inside an image whose colour model it does not fit: a CMYK profile in an RGB JPEG,
// an RGB one in a grey PNG; in images that fit, no such finding.
{
  const sof = (components) => ({ marker: 0xc0, payload: Uint8Array.from([8, 0, 1, 0, 1, components,
    ...Array.from({ length: components }, (_, i) => [i + 1, 0x11, 0]).flat()]) });
  const greyIhdr = ['IHDR', Uint8Array.of(0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0)];
  for (const [name, bytes, misfit] of [
    ['cmyk-in-rgb.jpg', jpeg([app0, ...iccSegments(cmyk.bytes, 1), sof(3)]), true],
    ['cmyk-in-cmyk.jpg', jpeg([app0, ...iccSegments(cmyk.bytes, 1), sof(4)]), false],
    ['rgb-in-grey.png', png([greyIhdr, iccp(v2.bytes), idat]), true],
    ['rgb-in-rgb.png', png([ihdr, iccp(v2.bytes), idat]), false],
  ]) {
    const page = await examine(write(name, bytes));
    const seen = await findingsSeen(page);
    const found = seen.findings.filter(([code]) => code === 'image-colour-space');
    same(found.length, misfit ? 1 : 0, `${name}: image-colour-space findings ${JSON.stringify(seen.findings)}`);
    if (misfit) {
      check(seen.verdict.startsWith('Verdict: noncompliant'), `${name}: the verdict says ${seen.verdict}`);
    }
    await page.close();
  }
}

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
console.log(`page views: ${failures.length} failures`);
process.exit(failures.length === 0 ? 0 : 1);
