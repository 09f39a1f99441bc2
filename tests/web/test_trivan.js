// trivan's bundle in headless Chromium: the whole run with keys, every screen equal to the Linux
// build's, the record downloaded with one row per step; Escape at the start screen and mid-run;
// the page held up past a step's time (the step counted late by the frames it missed); the page
// hidden mid-run restarts the run at the start screen.
'use strict';
const assert = require('assert');
const lib = require('./lib');

const WIDTH = 1024, HEIGHT = 768;
const RECORD_NAME = /^trivan_P01_\d{8}-\d{6}\.(csv|session\.csv|xlsx)$/;

async function waitForScreen(page, hash) {
  await page.waitForFunction((h) => window.screensSeen.includes(h), {timeout: 120000, polling: 200}, hash);
}

(async () => {
  const linux = lib.linuxScreens('trivan', lib.examplesOf('naldor'), WIDTH, HEIGHT, 1, 40000, ['13@500']);
  const startScreen = linux[0], endScreen = linux[linux.length - 1];

  // The session `s` opened, watched, past the gate at the start screen; with `intoTheRun`, Enter
  // and on until the first trial's cross (its word 1200 ms later).
  async function toStartScreen(s, intoTheRun) {
    await s.page.goto(s.url);
    await lib.watchScreens(s.page);
    await lib.passGate(s.page);
    await waitForScreen(s.page, startScreen);
    if (!intoTheRun) return;
    await s.page.keyboard.press('Enter');
    await waitForScreen(s.page, linux[2]);
  }

  await lib.check('a whole run: every screen as on Linux, one record row per step, Escape at the end', async () => {
    const s = await lib.open(lib.bundleOf('trivan'), {width: WIDTH, height: HEIGHT});
    try {
      await s.page.goto(s.url + '?participant=P01');
      await lib.watchScreens(s.page);
      await lib.passGate(s.page);
      await waitForScreen(s.page, startScreen);
      await s.page.keyboard.press('Enter');
      await waitForScreen(s.page, endScreen);
      await lib.frames(s.page, 10);
      assert.ok(await s.page.evaluate(() => document.fullscreenElement !== null), 'in full screen at the end');
      await s.page.keyboard.press('Escape');
      assert.strictEqual(await lib.ended(s.page), '0');

      await lib.expectScreensAsOnLinux(s.page, linux);

      const files = await lib.downloaded(s.downloads);
      assert.deepStrictEqual(Object.keys(files).filter((n) => !RECORD_NAME.test(n)), []);
      const rows = lib.csvRows(lib.recordCsv(files));
      assert.strictEqual(lib.workbookOf(files).subarray(0, 2).toString('latin1'), 'PK', 'the workbook beside the CSV');
      lib.checkWorkbook(files);  // times of a tenth of a millisecond: number cells, "100.200" too
      const steps = rows.filter((r) => ['blank', 'cross', 'word'].includes(r.event) && r.trial !== '');
      assert.strictEqual(steps.length, 27, 'nine trials of three steps');
      steps.forEach((r, i) => {
        assert.strictEqual(r.trial, String(Math.floor(i / 3) + 1));
        assert.strictEqual(r.event, ['blank', 'cross', 'word'][i % 3]);
        assert.notStrictEqual(r.shown_ms, '', 'each step shown');
        assert.notStrictEqual(r.frame, '', 'each step on an animation frame');
      });
      assert.deepStrictEqual(rows.filter((r) => r.event === 'key').map((r) => r.key), ['13', '27']);
      assert.ok(rows.some((r) => r.event === 'end_screen'), 'the end screen');
      assert.strictEqual(rows[rows.length - 1].event, 'presents', 'the presents summary last');
      // The page knows the frame each step was committed for, not the one that reached the screen:
      // its summary says so and claims no refresh of the display.
      const summary = rows[rows.length - 1].text;
      assert.match(summary, /presents committed for the browser's animation frames, /);
      assert.match(summary, /the page does not see the screen/);
      assert.doesNotMatch(summary, /display's refresh|planned refresh/);
      const facts = lib.csvRows(lib.factsCsv(files));
      const fact = Object.fromEntries(facts.map((f) => [f.key, f.value]));
      assert.strictEqual(fact.participant, 'P01');
      assert.strictEqual(fact.screen_width, String(WIDTH));
      assert.match(fact.shown_ms, /animation frame.*performance\.now\(\).*devicePixelRatio 1/);
      assert.match(fact.key_ms, /timeStamp/);
    } finally {
      await s.close();
    }
  });

  await lib.check('at 125 % display scaling, a 1920 x 1080 screen is 1920 x 1080 stimulus pixels at 120 per inch, as on a desktop so scaled', async () => {
    const [width, height] = [1920, 1080];
    const linuxStart = lib.linuxScreens('trivan', lib.examplesOf('naldor'), width, height, 1, 100, [], 120)[0];
    const s = await lib.open(lib.bundleOf('trivan'), {width: width / 1.25, height: height / 1.25, scale: 1.25});
    try {
      await s.page.goto(s.url + '?participant=P01');
      await lib.watchScreens(s.page);
      await lib.passGate(s.page);
      await waitForScreen(s.page, linuxStart);
      const px = await lib.canvasPixels(s.page);
      assert.deepStrictEqual([px.width, px.height], [width, height]);
      await s.page.keyboard.press('Escape');
      assert.strictEqual(await lib.ended(s.page), '0');
      const fact = Object.fromEntries(lib.csvRows(lib.factsCsv(await lib.downloaded(s.downloads))).map((f) => [f.key, f.value]));
      assert.deepStrictEqual([fact.screen_width, fact.screen_height], [String(width), String(height)]);
      assert.match(fact.shown_ms, /devicePixelRatio 1\.25/);
      assert.strictEqual(fact.pixels_per_inch, '120');
    } finally {
      await s.close();
    }
  });

  await lib.check('Escape at the start screen and mid-run ends the session with its record', async () => {
    for (const midRun of [false, true]) {
      const s = await lib.open(lib.bundleOf('trivan'), {width: WIDTH, height: HEIGHT});
      try {
        await toStartScreen(s, midRun);
        await s.page.keyboard.press('Escape');
        assert.strictEqual(await lib.ended(s.page), '0');
        assert.match(await s.page.evaluate(() => document.body.innerText), /セッションは終了しました/);
        const files = await lib.downloaded(s.downloads);
        const rows = lib.csvRows(lib.recordCsv(files));
        assert.deepStrictEqual(rows.filter((r) => r.event === 'key').map((r) => r.key), midRun ? ['13', '27'] : ['27']);
        assert.strictEqual(rows.filter((r) => r.event === 'cross').length, midRun ? 1 : 0);
      } finally {
        await s.close();
      }
    }
  });

  await lib.check('the page held up past a step: the step counted late by the animation frames it missed', async () => {
    const s = await lib.open(lib.bundleOf('trivan'), {width: WIDTH, height: HEIGHT});
    try {
      await toStartScreen(s, true);
      // No frame, turn or timer for 1.4 s: the word is due in that time and shown once it is over,
      // at least 200 ms (12 refreshes) late.
      await s.page.evaluate(() => { const t = performance.now(); while (performance.now() - t < 1400) {} });
      await waitForScreen(s.page, linux[3]);
      await s.page.keyboard.press('Escape');
      assert.strictEqual(await lib.ended(s.page), '0');
      const rows = lib.csvRows(lib.recordCsv(await lib.downloaded(s.downloads)));
      const word = rows.find((r) => r.event === 'word' && r.trial === '1');
      assert.ok(word && word.frames_late !== '', 'the word on an animation frame: ' + JSON.stringify(word));
      const late = Number(word.frames_late), by = Number(word.shown_ms) - Number(word.planned_ms);
      assert.ok(by >= 150, 'the word shown after the hold-up: ' + JSON.stringify(word));
      // The frames the browser skipped are counted by the refresh period: the row's frames late
      // are its time late, in refreshes (the headless browser's frames are 1/60 s).
      assert.ok(Math.abs(late - by / (1000 / 60)) <= 2, `frames_late ${late} for ${by.toFixed(1)} ms late`);
    } finally {
      await s.close();
    }
  });

  await lib.check('the page hidden mid-run: the gate again, then the run restarts at the start screen', async () => {
    const s = await lib.open(lib.bundleOf('trivan'), {width: WIDTH, height: HEIGHT});
    try {
      await toStartScreen(s, true);
      const other = await s.browser.newPage();
      await other.bringToFront();
      assert.strictEqual(await s.page.evaluate(() => document.visibilityState), 'hidden');
      await s.page.bringToFront();
      await lib.passGate(s.page);
      await s.page.evaluate(() => { window.screensSeen = []; });
      await waitForScreen(s.page, startScreen);
      await s.page.keyboard.press('Escape');
      assert.strictEqual(await lib.ended(s.page), '0');
      const files = await lib.downloaded(s.downloads);
      const rows = lib.csvRows(lib.recordCsv(files));
      const events = rows.map((r) => r.event);
      assert.strictEqual(events.filter((e) => e === 'start_screen').length, 2, 'the start screen again');
      assert.ok(events.indexOf('cross') < events.lastIndexOf('start_screen'), 'after the run had begun');
    } finally {
      await s.close();
    }
  });
})();
