// sorbek's bundle in headless Chromium: the whole run on the example data with every screen equal
// to the Linux build's and one record row per step; a data file with an error (replaced on the
// server after the bundle was made) shows the error box in the canvas; an unsafe participant ID
// refused on the gate. The page's query and the JATOS hand-over are test_page.js's.
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');

const WIDTH = 1024, HEIGHT = 768;
const BOX_CAPTION_BAR = [10, 36, 106];  // platform/message_box.h

// Whether the canvas has the error box's caption bar at its centre's height band.
async function boxShown(page) {
  const px = await lib.canvasPixels(page);
  for (let y = 0; y < px.height; ++y) {
    const i = (y * px.width + Math.floor(px.width / 2)) * 3;
    if (px.rgb[i] === BOX_CAPTION_BAR[0] && px.rgb[i + 1] === BOX_CAPTION_BAR[1] && px.rgb[i + 2] === BOX_CAPTION_BAR[2]) return true;
  }
  return false;
}

function recordRows(files) {
  return lib.csvRows(lib.recordCsv(files));
}

(async () => {
  const keys = ['13@500'];
  const timeline = lib.linuxTimeline('sorbek', lib.examplesOf('sorbek'), WIDTH, HEIGHT, 1, 45000, keys);
  const linux = timeline.map((s) => s.hash);

  await lib.check('a whole run: every screen as on Linux, one record row per step', async () => {
    const s = await lib.open(lib.bundleOf('sorbek'), {width: WIDTH, height: HEIGHT});
    try {
      await s.page.goto(s.url);
      await lib.watchScreens(s.page);
      await lib.passGate(s.page);
      await lib.replayKeys(s.page, timeline, keys);
      await s.page.waitForFunction((h) => window.screensSeen.includes(h), {timeout: 120000}, linux[linux.length - 1]);
      await s.page.keyboard.press('Escape');
      assert.strictEqual(await lib.ended(s.page), '0');
      await lib.expectScreensAsOnLinux(s.page, linux);
      const rows = recordRows(await lib.downloaded(s.downloads));
      const steps = rows.filter((r) => ['blank', 'cross', 'word'].includes(r.event) && r.trial !== '');
      assert.strictEqual(steps.length, 36, 'twelve trials of three steps');
      // The example's order line, 314253421535, over its words 電車 時計 手紙 野菜 音楽.
      const words = ['電車', '時計', '手紙', '野菜', '音楽'];
      assert.deepStrictEqual(steps.filter((r) => r.event === 'word').map((r) => r.text),
        Array.from('314253421535', (d) => words[Number(d) - 1]));
    } finally {
      await s.close();
    }
  });

  await lib.check('a data file with an error: the box in the canvas, Enter dismisses it, the record has it', async () => {
    const bundle = fs.mkdtempSync(path.join(os.tmpdir(), 'stimulus-web-bad-'));
    fs.cpSync(lib.bundleOf('sorbek'), bundle, {recursive: true});
    const data = path.join(bundle, 'data', 'sorbekdata.txt');
    const lines = fs.readFileSync(data, 'latin1').split('\n');
    lines[1] = 'x';
    fs.writeFileSync(data, lines.join('\n'), 'latin1');
    const s = await lib.open(bundle, {width: WIDTH, height: HEIGHT});
    try {
      await s.page.goto(s.url);
      await lib.passGate(s.page);
      await s.page.waitForFunction(() => document.getElementById('screen').hidden === false);
      let shown = false;
      for (let i = 0; i < 100 && !shown; ++i) {
        await lib.frames(s.page, 3);
        shown = await boxShown(s.page);
      }
      assert.ok(shown, 'the error box on the canvas');
      await s.page.keyboard.press('Enter');
      await lib.frames(s.page, 10);
      assert.ok(!(await boxShown(s.page)), 'the box gone after Enter');
      await s.page.keyboard.press('Escape');
      assert.strictEqual(await lib.ended(s.page), '3', 'the exit code after an error box');
      const rows = recordRows(await lib.downloaded(s.downloads));
      assert.ok(rows.some((r) => r.event === 'error_box' && r.text !== ''),
        `the box in the record: ${JSON.stringify(rows.map((r) => [r.event, r.text]))}`);
    } finally {
      await s.close();
      fs.rmSync(bundle, {recursive: true, force: true});
    }
  });

  await lib.check('an unsafe participant ID is refused on the gate, as --participant refuses it', async () => {
    const s = await lib.open(lib.bundleOf('sorbek'), {width: WIDTH, height: HEIGHT});
    try {
      for (const id of ['..', 'a/b', '']) {
        await s.page.goto(`${s.url}?participant=${encodeURIComponent(id)}`);
        await s.page.waitForFunction(() => /参加者 ID/.test(document.getElementById('gate-note').textContent), {timeout: 30000});
        assert.ok(await s.page.evaluate(() => document.getElementById('gate-start').hidden), `no start for "${id}"`);
      }
    } finally {
      await s.close();
    }
  });
})();
