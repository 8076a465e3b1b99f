// The page's main-thread tasks over 20 ms while it shows one file, from Chromium's trace: for
// each round (a fresh tab), each such task's length and what took its time (scripts by their
// function, layout, the compositor's commit). The page test fails a task over 50 ms; this says
// which part it was. Run beside the web tests' puppeteer-core:
//   cp bench/page_tasks.mjs tests/web/browser.mjs build-web/test/
//   node build-web/test/page_tasks.mjs build-web/index.html FILE /usr/bin/chromium [ROUNDS]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from './browser.mjs';

const [pagePath, file, chromium, rounds = '5'] = process.argv.slice(2);
const parts = new Set(['FunctionCall', 'Layout', 'UpdateLayoutTree', 'Commit', 'Paint', 'PrePaint', 'MinorGC',
  'MajorGC', 'ParseHTML', 'EventDispatch', 'TimerFire', 'v8.compile', 'v8.evaluateModule', 'EvaluateScript']);
const traceFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-trace-')), 'trace.json');
const { browser } = await launch(chromium);
for (let round = 0; round < Number(rounds); round++) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  // From before the page loads, as the page test counts its tasks: the first tab's start is cold.
  await page.tracing.start({ path: traceFile, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  await page.goto(pathToFileURL(path.resolve(pagePath)).href);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state), { polling: 20 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 300))));
  await page.tracing.stop();
  const loaded = JSON.parse(fs.readFileSync(traceFile, 'utf8'));
  const events = loaded.traceEvents ?? loaded;
  // The page's own main thread: the one that ran its scripts.
  const ours = events.find((e) => e.name === 'FunctionCall' && e.args?.data?.url?.startsWith('file:'));
  const main = new Set(ours ? [`${ours.pid}/${ours.tid}`] : []);
  const on = events.filter((e) => e.ph === 'X' && main.has(`${e.pid}/${e.tid}`));
  const tasks = on.filter((e) => e.name === 'RunTask' && e.dur > 20000);
  const said = tasks.map((task) => {
    const inside = on.filter((e) => e !== task && `${e.pid}/${e.tid}` === `${task.pid}/${task.tid}` &&
      e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur && e.dur > 1500 && parts.has(e.name));
    const named = inside.map((e) => `${e.name}${e.args?.data?.functionName ? ` ${e.args.data.functionName}` : ''} ` +
      `${(e.dur / 1000).toFixed(0)}`);
    return `${(task.dur / 1000).toFixed(0)} ms (${named.join(', ')})`;
  });
  console.log(`round ${round + 1}: ${said.length > 0 ? said.join('; ') : 'no task over 20 ms'}`);
  await page.close();
}
await browser.close();
