// The page's query and its hand-over, in headless Chromium. The query: each program takes what its
// own options take (participant; seed for naldor alone), a session runs and keeps its record
// whatever else the address holds (one URL template shared by a study's programs), and the facts
// name what was ignored; a value the program cannot start with is refused before the gate, with
// the reason, and the participant never sees a program's usage text. Inside JATOS (the stand-in
// jatos.js, served in its place): the study link's query is read, the three files uploaded, the
// record's rows submitted as the result data and the study ended; an upload that fails loses
// nothing: the files are downloaded, the page says so, and the study ends, as failed, with what
// was missing, once the participant has saved them.
'use strict';
const assert = require('assert');
const fs = require('fs');
const lib = require('./lib');

const WIDTH = 800, HEIGHT = 600;

function factsOf(files) {
  return Object.fromEntries(lib.csvRows(lib.factsCsv(files)).map((f) => [f.key, f.value]));
}

// Passes the gate, lets the program show its start screen, ends the session with Escape.
async function runToEscape(page) {
  await lib.passGate(page);
  await lib.frames(page, 30);
  await page.keyboard.press('Escape');
  return lib.ended(page);
}

const shownText = (page) => page.evaluate(() => document.body.innerText);
const NO_USAGE = /usage:|不明なオプション|unknown option|--help/;

(async () => {
  // One URL template shared by a study's components: what a program does not take is ignored.
  const runs = [
    {program: 'sorbek', query: 'participant=P01&seed=5', participant: 'P01', ignored: 'seed', seed: undefined},
    {program: 'trivan', query: 'seed=abc&participant=P02&utm_source=mail', participant: 'P02', ignored: 'seed, utm_source',
      seed: undefined},
    {program: 'naldor', query: 'participant=P03&seed=5&group=B', participant: 'P03', ignored: 'group', seed: '5 (--seed)'},
  ];
  for (const r of runs) {
    await lib.check(`${r.program} ?${r.query}: the session runs, its record is saved, the facts name what was ignored`, async () => {
      const s = await lib.open(lib.bundleOf(r.program), {width: WIDTH, height: HEIGHT});
      try {
        await s.page.goto(`${s.url}?${r.query}`);
        assert.strictEqual(await runToEscape(s.page), '0', 'the exit code');
        const files = await lib.downloaded(s.downloads);
        assert.ok(Object.keys(files).every((n) => n.startsWith(`${r.program}_${r.participant}_`)),
          `the record named by the participant: ${Object.keys(files)}`);
        const rows = lib.csvRows(lib.recordCsv(files));
        assert.ok(rows.some((x) => x.event === 'start_screen'), 'the run reached its start screen');
        assert.ok(rows.every((x) => x.participant === r.participant), 'every row carries the participant');
        const facts = factsOf(files);
        assert.strictEqual(facts.page_query_ignored, r.ignored);
        assert.strictEqual(facts.seed, r.seed);
        if (r.seed) assert.match(facts.command_line, / --seed 5$/); else assert.doesNotMatch(facts.command_line, /--seed/);
        assert.doesNotMatch(await shownText(s.page), NO_USAGE);
      } finally {
        await s.close();
      }
    });
  }

  // What the program cannot start with: the reason instead of the gate's button, for the experimenter.
  const refusals = [
    {program: 'naldor', query: 'participant=P01&seed=abc', reason: /seed 'abc' は 0〜4294967295 の数ではありません/},
    {program: 'naldor', query: 'seed=4294967296', reason: /seed '4294967296'/},
    {program: 'naldor', query: 'seed=1&seed=2', reason: /seed が 2 回以上あります/},
    {program: 'trivan', query: 'participant=P01&participant=P02', reason: /participant が 2 回以上あります/},
    {program: 'trivan', query: 'participant=CON', reason: /participant を使えません.*Windows の装置名/},
  ];
  await lib.check('a value the program cannot start with is refused before the gate, with the reason', async () => {
    for (const r of refusals) {
      const s = await lib.open(lib.bundleOf(r.program), {width: WIDTH, height: HEIGHT});
      try {
        await s.page.goto(`${s.url}?${r.query}`);
        await s.page.waitForFunction(() => document.getElementById('gate-note').textContent !== '読み込み中…', {timeout: 60000});
        const note = await s.page.evaluate(() => document.getElementById('gate-note').textContent);
        assert.match(note, r.reason, `${r.program} ?${r.query}`);
        assert.ok(await s.page.evaluate(() => document.getElementById('gate-start').hidden), `no start for ?${r.query}`);
        // Nothing can start it: Enter on the page does nothing.
        await s.page.keyboard.press('Enter');
        await lib.frames(s.page, 10);
        assert.ok(await s.page.evaluate(() => document.getElementById('screen').hidden), `no screen for ?${r.query}`);
        assert.doesNotMatch(await shownText(s.page), NO_USAGE);
      } finally {
        await s.close();
      }
    }
  });

  // Inside JATOS. The component's own address has JATOS's query, not the study link's.
  const jatosCases = [
    {name: 'every call resolves: the files uploaded, the rows submitted, the study ended, nothing downloaded',
      settings: {query: {participant: 'J01', seed: '3'}}, participant: 'J01', failed: null},
    {name: 'an upload rejects: the files downloaded, the page says so, the study ended as failed with what was missing',
      settings: {query: {participant: 'J02'}, failUpload: '.session.csv'}, participant: 'J02', failed: '.session.csv'},
  ];
  for (const c of jatosCases) {
    await lib.check(`inside JATOS, ${c.name}`, async () => {
      const s = await lib.open(lib.bundleOf('sorbek'), {width: WIDTH, height: HEIGHT, jatos: c.settings});
      try {
        await s.page.goto(`${s.url}?srid=41`);
        await lib.passGate(s.page);
        await lib.frames(s.page, 30);
        await s.page.keyboard.press('Escape');
        const calls = () => s.page.evaluate(() => window.jatosCalls);
        const names = async () => (await calls()).map((x) => x[0]);
        if (c.failed) {
          await s.page.waitForSelector('#ended-done:not([hidden])', {timeout: 60000});
          assert.deepStrictEqual(await names(), ['onLoad', 'uploadResultFile', 'uploadResultFile', 'uploadResultFile',
            'submitResultData'], 'the study not ended before the participant has saved the files');
          assert.match(await shownText(s.page), /記録をサーバーに送れませんでした。記録はダウンロードしました/);
          const files = await lib.downloaded(s.downloads);
          const uploads = (await calls()).filter((x) => x[0] === 'uploadResultFile');
          assert.deepStrictEqual(Object.keys(files).sort(), uploads.map((x) => x[1]).sort(), 'every file downloaded');
          for (const [, name, text] of uploads.filter((x) => x[1].endsWith('.csv'))) {
            assert.strictEqual(files[name], text, `${name}: the download is what was sent`);
          }
          assert.doesNotThrow(() => lib.checkWorkbook(files), 'the workbook whole');
          await s.page.click('#ended-done');
        }
        assert.strictEqual(await lib.ended(s.page), '0');
        const all = await calls();
        assert.deepStrictEqual(all.map((x) => x[0]),
          ['onLoad', 'uploadResultFile', 'uploadResultFile', 'uploadResultFile', 'submitResultData', 'endStudy']);
        const [csv, session, workbook] = [all[1], all[2], all[3]];
        assert.match(csv[1], new RegExp(`^sorbek_${c.participant}_\\d{8}-\\d{6}\\.csv$`));
        assert.strictEqual(session[1], csv[1].replace(/\.csv$/, '.session.csv'));
        assert.strictEqual(workbook[1], csv[1].replace(/\.csv$/, '.xlsx'));
        assert.match(csv[2], /^\uFEFFparticipant,run,step,trial,stimulus,event,/);
        const facts = Object.fromEntries(lib.csvRows(session[2]).map((f) => [f.key, f.value]));
        assert.strictEqual(facts.participant, c.participant, 'the study link\'s participant');
        assert.strictEqual(facts.page_query_ignored, c.settings.query.seed ? 'seed' : '',
          'the study link\'s query read, not the component\'s address');
        assert.strictEqual(all[4][1], csv[2].replace(/^\uFEFF/, ''), 'the record as the result data');
        if (c.failed) {
          const [successful, message] = all[5].slice(1);
          assert.strictEqual(successful, false);
          assert.match(message, new RegExp(`not received by JATOS: ${session[1].replace(/\./g, '\\.')} \\(Error uploading file`));
          assert.ok(message.includes(csv[1]) && message.includes(workbook[1]), `the downloads named: ${message}`);
        } else {
          assert.deepStrictEqual(all[5].slice(1), [true]);
          await lib.frames(s.page, 30);
          assert.deepStrictEqual(fs.readdirSync(s.downloads), [], 'no download');
        }
      } finally {
        await s.close();
      }
    });
  }
})();
