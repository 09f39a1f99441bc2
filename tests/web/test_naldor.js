// naldor's bundle in headless Chromium with ?seed: the whole run with keys sent as a Linux run had
// them, every screen (instructions, sentences, prompts) equal to the Linux build's, the record
// downloaded with a reading time for every sentence, each within a frame of the time the keys gave.
'use strict';
const assert = require('assert');
const lib = require('./lib');

const WIDTH = 1024, HEIGHT = 768, SEED = 7;

(async () => {
  // Keys 3.3 s apart: each comes while the program waits for it (the instructions' lines come
  // every 2 s, a sentence shows for 1.5 s).
  const keys = [];
  for (let i = 0; i < 11; ++i) keys.push(`13@${500 + i * 3300}`);
  const timeline = lib.linuxTimeline('naldor', lib.examplesOf('naldor'), WIDTH, HEIGHT, SEED, 45000, keys);
  const linux = timeline.map((s) => s.hash);

  await lib.check('a whole run: every screen as on Linux, a reading time per sentence, Escape at the end', async () => {
    const s = await lib.open(lib.bundleOf('naldor'), {width: WIDTH, height: HEIGHT});
    try {
      await s.page.goto(`${s.url}?participant=P02&seed=${SEED}`);
      await lib.watchScreens(s.page);
      await lib.passGate(s.page);
      const waited = await lib.replayKeys(s.page, timeline, keys);
      await s.page.waitForFunction((h) => window.screensSeen.includes(h), {timeout: 60000}, linux[linux.length - 1]);
      await lib.frames(s.page, 10);
      await s.page.keyboard.press('Escape');
      assert.strictEqual(await lib.ended(s.page), '0');

      const seen = await lib.screensSeen(s.page, linux[0]);
      assert.deepStrictEqual(seen.filter((h) => !linux.includes(h)), [], 'screens the Linux build never shows');
      assert.deepStrictEqual(linux.filter((h) => !seen.includes(h)), [], 'Linux screens the page never showed');

      const files = await lib.downloaded(s.downloads, 2);
      const rows = lib.csvRows(files[Object.keys(files).find((n) => !n.endsWith('.session.csv'))]);
      const reading = rows.filter((r) => r.reading_time_ms !== '');
      assert.strictEqual(reading.length, 6, 'one reading time per sentence');
      // The refresh period, from the frames the steps were shown on.
      const shown = rows.filter((r) => r.frame !== '' && r.frame !== '0').map((r) => [Number(r.frame), Number(r.shown_ms)]);
      const periods = [];
      for (let i = 1; i < shown.length; ++i) {
        if (shown[i][0] > shown[i - 1][0] && shown[i][0] - shown[i - 1][0] < 1000) {
          periods.push((shown[i][1] - shown[i - 1][1]) / (shown[i][0] - shown[i - 1][0]));
        }
      }
      const period = periods.sort((a, b) => a - b)[Math.floor(periods.length / 2)];
      const intended = waited.map((n) => n * period);
      for (const r of reading) {
        const rt = Number(r.reading_time_ms);
        assert.ok(intended.some((t) => Math.abs(rt - t) <= period * 1.5),
          `reading time ${rt} ms of stimulus ${r.stimulus} is within a frame of a key interval sent (${intended.map(Math.round)})`);
      }
      const facts = lib.csvRows(files[Object.keys(files).find((n) => n.endsWith('.session.csv'))]);
      assert.match(Object.fromEntries(facts.map((f) => [f.key, f.value])).seed, new RegExp(`^${SEED} `));
    } finally {
      await s.close();
    }
  });
})();
