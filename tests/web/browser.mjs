// What the page's browser tests share: Debian's chromium, headless, through puppeteer-core;
// downloads read once Chromium says they are complete; failures counted as they are found; the
// surfaces they give the page in the record's own form.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// Checks that report what failed and go on; `failures` is the count at the end.
export function checks() {
  const failures = [];
  const fail = (what) => {
    failures.push(what);
    console.error(`FAIL ${what}`);
  };
  const check = (ok, what) => ok || fail(what);
  const same = (got, expected, what) => check(JSON.stringify(got) === JSON.stringify(expected),
    `${what}:\n  got      ${JSON.stringify(got)}\n  expected ${JSON.stringify(expected)}`);
  return { failures, fail, check, same };
}

// The browser, with a downloads folder of its own; `saved(page, button, name)` clicks the
// button and returns the bytes of the download `name`, or null.
export async function launch(chromium, args = []) {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-downloads-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-chromium-')),
    protocolTimeout: 300000,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...args,
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior',
    { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  // Chromium makes the file before it has written it: a download is read once it says so.
  let downloaded = () => {};
  session.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed' || event.state === 'canceled') {
      downloaded(event.state);
    }
  });
  const saved = async (page, button, name) => {
    const file = path.join(downloads, name);
    fs.rmSync(file, { force: true });
    const done = new Promise((resolve) => {
      downloaded = resolve;
      setTimeout(() => resolve('timed out'), 60000);
    });
    await page.click(button);
    return (await done) === 'completed' && fs.existsSync(file) ? fs.readFileSync(file) : null;
  };
  return { browser, saved };
}

// Counts the requests a page makes beyond blob: and data: URLs; only the page itself may be one.
export function watchRequests(page) {
  const requests = [];
  page.on('request', (request) => {
    if (!/^(blob|data):/.test(request.url())) {
      requests.push(request.url());
    }
  });
  return requests;
}

// A gamut surface as the record carries it: rows from the bottom pole to the top, columns round
// the hue circle, [L, a, b] each; here a spheroid about L* 50.
export function spheroid(rows, columns, lightness, chroma) {
  const points = [];
  for (let r = 0; r < rows; r++) {
    const polar = (Math.PI * r) / (rows - 1);
    const ring = r === 0 || r === rows - 1 ? 0 : chroma * Math.sin(polar);
    for (let c = 0; c < columns; c++) {
      const hue = (2 * Math.PI * c) / columns;
      points.push([50 - lightness * Math.cos(polar), ring * Math.cos(hue), ring * Math.sin(hue)]);
    }
  }
  return { rows, columns, points };
}
