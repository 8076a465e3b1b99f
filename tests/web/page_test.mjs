// The page as a user meets it (Debian's chromium, headless, through puppeteer-core): the last
// file chosen wins, the page never freezes, failures say so and leave nothing of the file
// before, choosing again examines again, and the page fits a phone and honours dark mode.
// Prints the time to report against the command line's on the same file.
//   node page_test.mjs PAGE.html FOLDER CHROMIUM VELUNOR
// FOLDER holds velunor-srgb.icc and large.icc (500 000 entries); the test makes the rest.
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { checks, launch, watchRequests } from './browser.mjs';

const [pagePath, folder, chromium, velunor] = process.argv.slice(2);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-page-'));
const { failures, check } = checks();
const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

const sample = path.join(folder, 'velunor-srgb.icc');
const large = path.join(folder, 'large.icc');
// 50 MB of noise whose first four bytes declare its length: millions of entries, most of them
// pointing anywhere.
const noise = path.join(work, 'noise.icc');
{
  const bytes = Buffer.alloc(50_000_000);
  let state = 0x9e3779b9;
  for (let i = 0; i < bytes.length; i += 4) {
    state ^= state << 13; state ^= state >>> 17; state ^= state << 5;
    bytes.writeInt32LE(state | 0, i);
  }
  bytes.writeUInt32BE(bytes.length, 0);
  bytes.writeUInt32BE(0x00400000, 128); // 4 194 304 entries
  fs.writeFileSync(noise, bytes);
}
// A file that declares 3 GiB and holds 300 bytes: the command line finds it short.
const huge = path.join(work, 'declares-3gib.icc');
{
  const bytes = Buffer.alloc(300);
  bytes.writeUInt32BE(0xc0000000, 0);
  fs.writeFileSync(huge, bytes);
}
const tiny = path.join(work, 'one-byte.icc');
fs.writeFileSync(tiny, Buffer.from([0x42]));

const cli = (file) => {
  const start = process.hrtime.bigint();
  const run = spawnSync(velunor, [file], { maxBuffer: 1 << 30 });
  return { bytes: run.stdout, seconds: Number(process.hrtime.bigint() - start) / 1e9 };
};

const { browser, saved: savedBy } = await launch(chromium);

// A fresh page that records every main-thread task over 50 ms and every request it makes.
async function open({ width = 1280, height = 900, dark = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  if (dark) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  }
  const requests = watchRequests(page);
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
  page.requests = requests;
  return page;
}

const choose = async (page, ...files) => (await page.$('#file')).uploadFile(...files);
const settled = (page, timeout = 120000) => page.waitForFunction(
  () => ['done', 'failed'].includes(document.body.dataset.state), { timeout, polling: 20 });
const status = (page) => page.$eval('#status', (e) => e.textContent);
const shown = (page) => page.$eval('#report', (e) => e.textContent);
const pictures = (page) => page.evaluate(() => document.querySelectorAll('#map svg, #chroma svg').length);

const saved = (page, name) => savedBy(page, '#save', name);

// Time to report and the longest main-thread task, beside the command line on the same file.
const figures = [];
for (const [label, file] of [['sample', sample], ['500 000 entries', large], ['50 MB noise', noise]]) {
  const page = await open();
  const start = Date.now();
  await choose(page, file);
  await settled(page);
  const seconds = (Date.now() - start) / 1000;
  // Whatever the page still has to lay out is part of its work.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
  const longest = Math.max(0, ...await page.evaluate(() => window.longTasks));
  const line = cli(file);
  figures.push(`${label}: page ${seconds.toFixed(2)} s, command line ${line.seconds.toFixed(2)} s, ` +
    `longest main-thread task ${longest.toFixed(0)} ms`);
  check(longest <= 50, `${label}: a main-thread task of ${longest.toFixed(0)} ms`);
  if (file !== sample) {
    const bytes = await saved(page, `${path.basename(file, '.icc')}.txt`);
    check(bytes && sha(bytes) === sha(line.bytes), `${label}: the saved report is not the command line's`);
  }
  check(page.requests.length === 1, `${label}: requests beyond the page: ${page.requests}`);
  await page.close();
}

// The last choice wins, whichever file is read the longer: its report, its name, its Save.
for (const [first, second] of [[noise, sample], [sample, noise]]) {
  for (const delay of [0, 5, 20]) {
    const page = await open();
    await choose(page, first);
    await new Promise((resolve) => setTimeout(resolve, delay));
    await choose(page, second);
    await settled(page);
    await new Promise((resolve) => setTimeout(resolve, 500)); // a stale result would land now
    const name = path.basename(second);
    const what = `${path.basename(first)} then ${name} after ${delay} ms`;
    check((await status(page)).startsWith(`${name}: `), `${what}: the status says ${await status(page)}`);
    const expected = cli(second).bytes;
    const bytes = await saved(page, `${path.basename(second, '.icc')}.txt`);
    check(bytes && sha(bytes) === sha(expected), `${what}: Save does not give the last file's report`);
    if (second === sample) {
      check(await shown(page) === expected.toString('latin1'), `${what}: another report is shown`);
    }
    await page.close();
  }
}

// A failure after a success: the old report and pictures go, the status names the new file,
// and its report (which says why) can still be saved.
{
  const page = await open();
  await choose(page, sample);
  await settled(page);
  check(await pictures(page) === 2, 'the sample: its two pictures are not drawn');
  for (const file of [tiny, huge]) {
    await choose(page, file);
    await settled(page);
    const expected = cli(file).bytes;
    const lines = expected.toString('latin1').trimEnd().split('\n');
    const name = path.basename(file);
    check(await page.evaluate(() => document.body.dataset.state) === 'failed', `${name}: not shown as a failure`);
    check(await status(page) === `${name}: not examined: ${lines[lines.length - 1]}`,
      `${name}: the status says ${await status(page)}`);
    check(await shown(page) === expected.toString('latin1'), `${name}: the report shown is not its own`);
    check(await pictures(page) === 0, `${name}: pictures of the file before are still shown`);
    const bytes = await saved(page, `${path.basename(file, '.icc')}.txt`);
    check(bytes && bytes.equals(expected), `${name}: Save does not give its report`);
  }
  // Choosing the same file again examines it again.
  await choose(page, sample);
  await settled(page);
  await page.evaluate(() => document.getElementById('report').replaceChildren());
  await choose(page, sample);
  await page.waitForFunction(() => document.getElementById('report').textContent.length > 0 &&
    document.body.dataset.state === 'done');
  check(await shown(page) === cli(sample).bytes.toString('latin1'), 'the same file chosen again is not examined again');
  // A file that cannot be read any more (changed on disk since it was chosen) says so.
  const vanishing = path.join(work, 'vanishing.icc');
  fs.copyFileSync(sample, vanishing);
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'held';
    document.body.appendChild(input);
  });
  await (await page.$('#held')).uploadFile(vanishing);
  fs.writeFileSync(vanishing, 'changed since it was chosen');
  fs.utimesSync(vanishing, new Date(), new Date(Date.now() + 60000));
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(document.getElementById('held').files[0]);
    document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
  });
  await settled(page);
  check((await status(page)).startsWith('vanishing.icc: not examined: the file could not be read'),
    `an unreadable file: the status says ${await status(page)}`);
  check(await shown(page) === '' && await pictures(page) === 0, 'an unreadable file: the report before is still shown');
  check(page.requests.length === 1, `requests beyond the page: ${page.requests}`);
  await page.close();
}

// Two files dropped at once: the first is examined, and the status says so.
{
  const page = await open();
  await page.evaluate((a, b) => {
    const data = new DataTransfer();
    const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    data.items.add(new File([bytes(a)], 'first.icc'));
    data.items.add(new File([bytes(b)], 'second.icc'));
    document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
  }, fs.readFileSync(sample).toString('base64'), fs.readFileSync(tiny).toString('base64'));
  await settled(page);
  const said = await page.evaluate(() => document.getElementById('status').textContent);
  check(said.startsWith('first.icc: '), `two files dropped: the status says ${said}`);
  check(await shown(page) === cli(sample).bytes.toString('latin1'), 'two files dropped: the first is not the one reported');
  await page.close();
}

// Before any file nothing empty is shown; on a phone nothing makes the page scroll sideways;
// in dark mode the page is dark.
{
  const page = await open({ width: 390, height: 844, dark: true });
  const visibleEmpty = await page.evaluate(() => [...document.querySelectorAll('#report, figure')]
    .filter((e) => !e.hidden && e.getBoundingClientRect().height > 0).map((e) => e.id));
  check(visibleEmpty.length === 0, `before any file, empty boxes are shown: ${visibleEmpty}`);
  for (const file of [sample, large]) {
    await choose(page, file);
    await settled(page);
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    check(sideways <= 0, `${path.basename(file)} at 390 px: the page scrolls ${sideways} px sideways`);
  }
  const colours = await page.evaluate(() => {
    const rgb = (element, property) => getComputedStyle(element)[property].match(/\d+/g).slice(0, 3).map(Number);
    return { page: rgb(document.body, 'backgroundColor'), text: rgb(document.body, 'color'),
      report: rgb(document.getElementById('report'), 'backgroundColor') };
  });
  const light = (c) => (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255;
  check(light(colours.page) < 0.2 && light(colours.report) < 0.25 && light(colours.text) > 0.7,
    `dark mode: page ${colours.page}, report ${colours.report}, text ${colours.text}`);
  await page.close();
}

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
for (const line of figures) {
  console.log(`page figures: ${line}`);
}
console.log(`page behaviour: ${failures.length} failures`);
process.exit(failures.length === 0 ? 0 : 1);
