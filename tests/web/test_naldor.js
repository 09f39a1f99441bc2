// naldor's bundle in headless Chromium with ?seed: the whole run with keys sent as a Linux run had
// them, every screen (instructions, sentences, prompts) equal to the Linux build's, the record
// downloaded with a reading time for every sentence, each within a frame of the time the keys gave.
'use strict';
const assert = require('assert');
const lib = require('./lib');

const WIDTH = 1024, HEIGHT = 768, SEED = 7;

(async () => {
  // Keys 5 s apart: each comes well inside the state that waits for it (the instructions' lines
  // come every 2 s, a sentence shows for 1.5 s and its prompt then waits).
  const keys = [];
  for (let i = 0; i < 12; ++i) keys.push(`13@${500 + i * 5000}`);
  const timeline = lib.linuxTimeline('naldor', lib.examplesOf('naldor'), WIDTH, HEIGHT, SEED, 65000, keys);
  const linux = timeline.map((s) => s.hash);

  await lib.check('a whole run: every screen as on Linux, a reading time per sentence, Escape at the end', async () => {
    const s = await lib.open(lib.bundleOf('naldor'), {width: WIDTH, height: HEIGHT});
    try {
      await s.page.goto(`${s.url}?participant=P02&seed=${SEED}`);
      await lib.watchScreens(s.page);
      await lib.passGate(s.page);
      await lib.replayKeys(s.page, timeline, keys);
      await s.page.waitForFunction((h) => window.screensSeen.includes(h), {timeout: 60000}, linux[linux.length - 1]);
      await lib.frames(s.page, 10);
      await s.page.keyboard.press('Escape');
      assert.strictEqual(await lib.ended(s.page), '0');

      await lib.expectScreensAsOnLinux(s.page, linux);

      const files = await lib.downloaded(s.downloads);
      const rows = lib.csvRows(lib.recordCsv(files));
      const reading = rows.filter((r) => r.reading_time_ms !== '');
      assert.strictEqual(reading.length, 6, 'one reading time per sentence');
      // Each reading time is the time from its sentence's onset (the frame it was shown on) to the
      // key that ended it (the key event's own time): within a frame of it.
      for (const r of reading) {
        const i = rows.indexOf(r);
        const sentence = rows.slice(0, i).reverse().find((x) => x.event === 'sentence' && x.stimulus === r.stimulus);
        const key = rows.slice(0, i + 1).reverse().find((x) => x.event === 'key' || x.key !== '');
        assert.ok(sentence && key, `the sentence and the key of stimulus ${r.stimulus}`);
        const interval = Number(key.key_ms) - Number(sentence.shown_ms);
        assert.ok(Math.abs(Number(r.reading_time_ms) - interval) <= 17,
          `reading time ${r.reading_time_ms} ms of stimulus ${r.stimulus}, key interval ${interval} ms`);
      }
      const facts = lib.csvRows(lib.factsCsv(files));
      assert.match(Object.fromEntries(facts.map((f) => [f.key, f.value])).seed, new RegExp(`^${SEED} `));
    } finally {
      await s.close();
    }
  });
})();
