// The page in a real browser (Debian's chromium, headless, driven by puppeteer-core): for every
// profile in a folder, the saved report is the command line's to the byte and the shown text
// is what a terminal shows; a damaged profile's map marks the span that runs past the end and
// draws nothing past it; no request leaves the page.
//   node web_test.mjs PAGE.html FOLDER CHROMIUM SCREENSHOT.png
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { checks, launch, watchRequests } from './browser.mjs';

const [pagePath, folder, chromium, screenshot] = process.argv.slice(2);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const { failures, fail } = checks();
const { browser, saved } = await launch(chromium);

// The two ways a user gives the page a profile: choosing the file, or dropping it anywhere.
const choose = async (page, profile) => (await page.$('#file')).uploadFile(profile);
const drop = (page, profile) => page.evaluate((bytes) => {
  const data = new DataTransfer();
  data.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], 'dropped.icc'));
  document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
}, fs.readFileSync(profile).toString('base64'));

// Opens the page afresh (Chromium holds back a page's downloads after a few dozen), gives it
// the profile, and returns the page, its request count and the seconds it took to report.
async function examine(profile, give = choose) {
  const page = await browser.newPage();
  const requests = watchRequests(page);
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  const start = Date.now();
  await give(page, profile);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state),
    { timeout: 60000 });
  return { page, requests: () => requests.length, seconds: (Date.now() - start) / 1000 };
}

const savedReport = (page, name) => saved(page, '#save', name);

const profiles = fs.readdirSync(folder).filter((name) => name.endsWith('.icc')).sort();
for (const name of profiles) {
  const profile = path.join(folder, name);
  const base = profile.slice(0, -4);
  const { page, requests, seconds } = await examine(profile);
  const cli = (suffix) => fs.readFileSync(`${base}${suffix}`);
  const expected = cli('.out');
  // A complete report is a success; any other is a failure, named by its last line.
  const lines = expected.toString('latin1').split('\n');
  const last = lines[lines.length - 2];
  const status = await page.$eval('#status', (e) => e.textContent);
  const state = await page.evaluate(() => document.body.dataset.state);
  if (last === 'Run successfully.' ? state !== 'done'
    : state !== 'failed' || !status.startsWith(`${name}: not examined: ${last}`)) {
    fail(`${name}: the page says ${state}: ${status} (the report ends "${last}")`);
  }
  const saved = await savedReport(page, `${name.slice(0, -4)}.txt`);
  if (!saved || !saved.equals(expected)) {
    fail(`${name}: the saved report differs from the command line's (${saved?.length} against ${expected.length} bytes)`);
  }
  // The shown text against the terminal's bytes, decoded in the page as the page decodes them,
  // and cut where the page cuts a long report.
  const sameAsTerminal = await page.evaluate((terminal) => {
    let bytes = Uint8Array.from(atob(terminal), (c) => c.charCodeAt(0));
    if (bytes.length > (1 << 20)) {
      bytes = bytes.subarray(0, bytes.lastIndexOf(10, 1 << 20) + 1);
    }
    return new TextDecoder('utf-8').decode(bytes) === document.getElementById('report').textContent;
  }, cli('.tty').toString('base64'));
  if (!sameAsTerminal) {
    fail(`${name}: the shown report differs from the command line's on a terminal`);
  }
  if (requests() !== 1) {
    fail(`${name}: ${requests()} requests, where only the page itself may be fetched`);
  }
  if (name === 'large.icc') {
    console.log(`large.icc: reported and shown in ${seconds.toFixed(2)} s`);
    if (seconds > 4) {
      fail(`large.icc: ${seconds} s to report`);
    }
  }
  if (name === 'damaged.icc') {
    const map = await page.evaluate(() => {
      const end = Number(document.querySelector('#map-svg .profile-end').getAttribute('x1'));
      const spans = [...document.querySelectorAll('#map-svg rect')];
      return {
        pastEnd: document.querySelectorAll('#map-svg rect.past-end').length,
        beyond: spans.filter((r) => Number(r.getAttribute('x')) + Number(r.getAttribute('width')) > end + 1e-6).length,
        titles: [...document.querySelectorAll('#map-svg rect.past-end title')].map((t) => t.textContent),
      };
    });
    if (map.pastEnd !== 2 || map.beyond !== 0) {
      fail(`damaged.icc: ${map.pastEnd} spans marked past the end (2 expected), ${map.beyond} drawn past it`);
    }
    if (!map.titles.some((t) => t.startsWith('desc: offset 240, 500 bytes, runs past the end'))) {
      fail(`damaged.icc: the past-end span is not named: ${map.titles}`);
    }
  }
  if (name === 'velunor-srgb.icc' && screenshot) {
    const hasTriangle = await page.evaluate(() => !!document.querySelector('#chroma-svg polygon'));
    if (!hasTriangle) {
      fail('velunor-srgb.icc: no chromaticity triangle');
    }
    await page.setViewport({ width: 1100, height: 900 });
    await page.screenshot({ path: screenshot });
  }
  await page.close();
}
// Dropping a file anywhere on the page examines it as choosing it does.
if (profiles.includes('velunor-srgb.icc')) {
  const sample = path.join(folder, 'velunor-srgb.icc');
  const { page } = await examine(sample, drop);
  const shown = await page.$eval('#report', (e) => e.textContent);
  if (shown !== fs.readFileSync(sample.replace(/\.icc$/, '.tty'), 'latin1')) {
    fail('a dropped profile is not reported as a chosen one');
  }
  await page.close();
}
await browser.close();
console.log(`web page: ${profiles.length} profiles, ${failures.length} failures`);
process.exit(failures.length === 0 && profiles.length > 0 ? 0 : 1);
