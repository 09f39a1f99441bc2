// The browser bench's driver (scripts/bench, phase browser): opens one page in headful Chromium on
// the X display of DISPLAY, passes its gate into full screen, and runs it as the damage recorder's
// program runs (bench/damage_recorder.cpp, which started this process): the start screen, a mark,
// Enter, the whole run, a second mark, Escape. The marks are the recorder's SIGUSR1, sent to this
// process's parent.
//
// usage: node drive.js KIND FOLDER STEPS STEP_MS WIDTH HEIGHT OUT
//   KIND    bundle: a study bundle (scripts/web); raf: raf/index.html; jspsych: jspsych/index.html
//   FOLDER  what is served (the bundle, or the folder holding the page and what it loads)
//   STEPS   the steps of the run; STEP_MS their interval (for the time the run takes)
//   OUT     a folder: the bundle's record (its CSV and session facts), page.json (what the page
//           kept of its frames, where it keeps any), chromium.txt (the browser's version and flags)
// Puppeteer-core comes from NODE_PATH (the bench installs it into its build folder).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serve} = require('../../tests/web/serve');

// Headful (no --headless): the browser's own compositor draws the window on the X display, where
// the recorder sees it. No GPU under Xvfb: software compositing, as a machine without one has.
// Chromium's sandbox is left on, except for root, as whom Chromium does not start with it.
const FLAGS = [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--hide-scrollbars',
  '--disable-features=Translate,MediaRouter', '--password-store=basic', '--window-position=0,0'];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mark = () => process.kill(process.ppid, 'SIGUSR1');

// The page's clock (performance.now(), ms) against CLOCK_MONOTONIC (process.hrtime, ns), the
// recorder's: the sample of the shortest round trip of 50, as {offset_ns: monotonic − now, round_trip_ms}.
async function clockOffset(page) {
  let best = null;
  for (let i = 0; i < 50; ++i) {
    const before = process.hrtime.bigint();
    const now = await page.evaluate(() => performance.now());
    const after = process.hrtime.bigint();
    const trip = Number(after - before);
    if (!best || trip < best.trip) best = {trip, offset: Number((before + after) / 2n) - now * 1e6};
  }
  return {offset_ns: best.offset, round_trip_ms: best.trip / 1e6};
}

async function main() {
  const [kind, folder, stepsText, stepText, widthText, heightText, out] = process.argv.slice(2);
  if (!out || !['bundle', 'raf', 'jspsych'].includes(kind)) {
    throw new Error('usage: node drive.js bundle|raf|jspsych FOLDER STEPS STEP_MS WIDTH HEIGHT OUT');
  }
  const steps = Number(stepsText), stepMs = Number(stepText), width = Number(widthText), height = Number(heightText);
  fs.mkdirSync(out, {recursive: true});
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'stimulus-bench-profile-'));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'stimulus-bench-downloads-'));
  const {server, url} = await serve(path.resolve(folder));
  const args = FLAGS.concat([`--user-data-dir=${profile}`, `--window-size=${width},${height}`]);
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: false,
    args,
    defaultViewport: null,
    ignoreDefaultArgs: ['--enable-automation'],
  });
  try {
    fs.writeFileSync(path.join(out, 'chromium.txt'), `${await browser.version()}\n${args.join(' ')}\n`);
    const page = (await browser.pages())[0] || await browser.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    const query = kind === 'bundle' ? '' : `?steps=${steps}&step=${stepMs}`;
    await page.goto(url + query);
    if (kind === 'bundle') {
      await page.waitForSelector('#gate-start:not([hidden])', {timeout: 60000});
    } else {
      await page.waitForFunction(() => window.benchReady === true, {timeout: 60000});
    }
    await page.keyboard.press('Enter');  // full screen
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 10000}).catch(() => {
      console.error('drive.js: the page is not in full screen');
    });
    // The browser's note on full screen fades out within a few seconds: it is gone before the run.
    await sleep(5000);
    const clock = await clockOffset(page);
    mark();
    await sleep(200);
    await page.keyboard.press('Enter');  // the run
    await sleep(steps * (stepMs + 5) + 1000);
    mark();
    await sleep(200);
    const kept = await page.evaluate(() => window.benchLog || null);
    if (kept) fs.writeFileSync(path.join(out, 'page.json'), JSON.stringify(Object.assign({clock}, kept)));
    await page.keyboard.press('Escape');
    if (kind === 'bundle') {
      await page.waitForFunction(() => document.documentElement.dataset.ended !== undefined, {timeout: 60000});
      for (let i = 0; i < 300; ++i) {
        const names = fs.readdirSync(downloads).filter((n) => n.endsWith('.csv'));
        if (names.length >= 2 && !fs.readdirSync(downloads).some((n) => n.endsWith('.crdownload'))) {
          for (const n of names) fs.copyFileSync(path.join(downloads, n), path.join(out, n));
          break;
        }
        await sleep(100);
      }
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
    fs.rmSync(downloads, {recursive: true, force: true});
  }
}

main().catch((e) => {
  console.error(`drive.js: ${e.stack || e}`);
  process.exit(1);
});
