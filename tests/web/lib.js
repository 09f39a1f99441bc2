// What the browser tests share: Debian's Chromium, headless, driven by puppeteer-core; a bundle
// served from 127.0.0.1; waits counted in the page's animation frames, never in milliseconds.
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serve} = require('./serve');

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--hide-scrollbars'];

// Opens Chromium on a fresh profile with a window of `width` x `height` (CSS pixels; device pixels
// are `scale` times as many, as with the system's display scaling) and serves `bundle`. With
// `jatos` (true, or the stand-in's settings: see jatos_stand_in.js), the page is served as inside
// JATOS: the stand-in as its jatos.js. Returns {browser, page, url, downloads, close}.
async function open(bundle, {width = 1024, height = 768, scale = 1, jatos = false} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'stimulus-web-profile-'));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'stimulus-web-downloads-'));
  const {server, url} = await serve(path.resolve(bundle),
    jatos ? {'/jatos.js': path.join(__dirname, 'jatos_stand_in.js')} : {});
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: FLAGS.concat([`--user-data-dir=${profile}`, `--window-size=${width},${height}`,
      `--force-device-scale-factor=${scale}`]),
    defaultViewport: {width, height, deviceScaleFactor: scale},
  });
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  page.on('console', (m) => { if (process.env.WEB_TEST_VERBOSE) console.log('page:', m.text()); });
  page.on('pageerror', (e) => console.log('page error:', e.message));
  if (jatos) await page.evaluateOnNewDocument((settings) => { window.jatosStandIn = settings; }, jatos === true ? {} : jatos);
  const close = async () => {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
    fs.rmSync(downloads, {recursive: true, force: true});
  };
  return {browser, page, url, downloads, close};
}

// Waits `n` of the page's animation frames.
function frames(page, n) {
  return page.evaluate((n) => new Promise((resolve) => {
    let k = 0;
    const f = () => { if (++k >= n) resolve(); else requestAnimationFrame(f); };
    requestAnimationFrame(f);
  }), n);
}

// Waits until the page's gate offers its button, then passes it with Enter.
async function passGate(page) {
  await page.waitForSelector('#gate-start:not([hidden])');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#screen:not([hidden])');
}

// The program's end: the page's exit code.
async function ended(page) {
  await page.waitForFunction(() => document.documentElement.dataset.ended !== undefined, {timeout: 120000});
  return page.evaluate(() => document.documentElement.dataset.ended);
}

// The record's files downloaded into `folder` (the CSV, its session facts and the workbook), once
// all three are complete: name -> contents (text for the CSVs, bytes for the workbook).
async function downloaded(folder, count = 3) {
  for (let i = 0; i < 600; ++i) {
    const names = fs.readdirSync(folder).filter((n) => !n.endsWith('.crdownload'));
    if (names.length >= count) {
      return Object.fromEntries(names.map((n) => [n, fs.readFileSync(path.join(folder, n), n.endsWith('.csv') ? 'utf8' : null)]));
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no ${count} downloads in ${folder}`);
}

// The canvas's pixels as RGB bytes, width and height.
async function canvasPixels(page) {
  const data = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return {width: c.width, height: c.height, rgb: btoa(s)};
  });
  return {width: data.width, height: data.height, rgb: Buffer.from(data.rgb, 'base64')};
}

// The record's parts among its files: the rows' CSV, the session facts' CSV, the workbook.
function recordCsv(files) {
  return files[Object.keys(files).find((n) => n.endsWith('.csv') && !n.endsWith('.session.csv'))];
}
function factsCsv(files) {
  return files[Object.keys(files).find((n) => n.endsWith('.session.csv'))];
}
function workbookOf(files) {
  return files[Object.keys(files).find((n) => n.endsWith('.xlsx'))];
}

// The workbook read by a spreadsheet reader (tests/e2e/check_workbook.py, openpyxl) against the
// CSV and the facts downloaded with it: every cell of its column's kind. Throws with the report.
function checkWorkbook(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'workbook-'));
  try {
    const put = (name, bytes) => { fs.writeFileSync(path.join(dir, name), bytes); return path.join(dir, name); };
    const tests = path.join(__dirname, '..');
    require('child_process').execFileSync('/usr/bin/python3', [path.join(tests, 'e2e', 'check_workbook.py'),
      put('r.xlsx', workbookOf(files)), put('r.csv', recordCsv(files)), put('r.session.csv', factsCsv(files)),
      path.join(tests, '..', 'docs', 'guide-en.md')], {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
  } catch (e) {
    throw new Error(`the workbook's cells are not the record's: ${e.stdout || ''}${e.stderr || e.message}`);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// The CSV's rows as objects by the header's names (the UTF-8 BOM dropped).
function csvRows(text) {
  const lines = text.replace(/^\uFEFF/, '').split('\r\n').filter((l) => l.length);
  const split = (line) => {
    const out = [];
    let field = '', quoted = false;
    for (let i = 0; i < line.length; ++i) {
      const c = line[i];
      if (quoted) {
        if (c === '"' && line[i + 1] === '"') { field += '"'; ++i; } else if (c === '"') quoted = false; else field += c;
      } else if (c === '"') quoted = true; else if (c === ',') { out.push(field); field = ''; } else field += c;
    }
    out.push(field);
    return out;
  };
  const header = split(lines[0]);
  return lines.slice(1).map((l) => Object.fromEntries(split(l).map((v, i) => [header[i], v])));
}

// Starts keeping, in the page, each screen the canvas shows (every other animation frame) as the
// SHA-256 of its R, G, B bytes, as web_linux_screens prints them; screensSeen returns them.
function watchScreens(page) {
  return page.evaluate(() => {
    window.screensSeen = [];
    let busy = false, k = 0;
    const sample = async () => {
      requestAnimationFrame(sample);
      if (busy || ++k % 2 || document.getElementById('screen').hidden) return;
      busy = true;
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const rgb = new Uint8Array(d.length / 4 * 3);
      for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }
      const hash = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', rgb)))
        .map((b) => b.toString(16).padStart(2, '0')).join('');
      if (window.screensSeen[window.screensSeen.length - 1] !== hash) window.screensSeen.push(hash);
      busy = false;
    };
    requestAnimationFrame(sample);
  });
}
// The screens kept since `first` appeared (the canvas is blank before the program's first present).
async function screensSeen(page, first) {
  const seen = await page.evaluate(() => window.screensSeen.slice());
  return seen.slice(Math.max(0, seen.indexOf(first)));
}

// The page showed, from the first of `linux` on, the screens of the Linux build's run and no other.
async function expectScreensAsOnLinux(page, linux) {
  const seen = await screensSeen(page, linux[0]);
  assert.deepStrictEqual(seen.filter((h) => !linux.includes(h)), [], 'screens the Linux build never shows');
  assert.deepStrictEqual(linux.filter((h) => !seen.includes(h)), [], 'Linux screens the page never showed');
}

// The screens the Linux build shows for the same run (web_linux_screens in `folder`): the hashes
// in order of appearance.
function linuxScreens(program, folder, width, height, seed, endMs, keys, ppi = 96) {
  return linuxTimeline(program, folder, width, height, seed, endMs, keys, ppi).map((s) => s.hash);
}
// The same with the virtual time (ms) each screen appeared at.
// `ppi`: the screen's pixels per inch (a desktop scaled to 125 % has 120).
function linuxTimeline(program, folder, width, height, seed, endMs, keys, ppi = 96) {
  const out = require('child_process').execFileSync(process.env.STIMULUS_LINUX_SCREENS,
    [program, String(width), String(height), String(seed), String(endMs)].concat(keys),
    {cwd: folder, env: Object.assign({}, process.env, {WEB_SCREENS_PPI: String(ppi)})});
  return out.toString().trim().split('\n').map((l) => ({ms: Number(l.split(' ')[0]), hash: l.split(' ')[1]}));
}

const KEY_NAMES = {13: 'Enter', 27: 'Escape'};

// Sends the keys of a Linux run (`keys`: 'CODE@MS') to the page as that run had them: each once
// the page shows the screen the Linux run showed when the key came, that many animation frames
// later (at 60 Hz) as the key came after that screen. Returns the frames waited before each key.
async function replayKeys(page, timeline, keys) {
  const waited = [];
  let from = 0;
  for (const key of keys) {
    const [code, at] = key.split('@').map(Number);
    const current = timeline.filter((s) => s.ms <= at).pop();
    // The screen, seen since the last key (a screen shown again counts anew).
    const handle = await page.waitForFunction((h, from) => {
      const i = window.screensSeen.indexOf(h, from);
      return i >= 0 ? i + 1 : 0;
    }, {timeout: 60000, polling: 'raf'}, current.hash, from).catch(async (e) => {
      const seen = await page.evaluate(() => window.screensSeen);
      const index = (h) => timeline.findIndex((s) => s.hash === h);
      throw new Error(`key ${key}: no Linux screen ${index(current.hash)} (at ${current.ms} ms) since the last key; ` +
        `the page showed Linux screens ${JSON.stringify(seen.map(index))} (-1: none of them): ${e.message}`);
    });
    const n = Math.max(1, Math.round((at - current.ms) * 60 / 1000));
    await frames(page, n);
    await page.keyboard.press(KEY_NAMES[code]);
    from = await handle.jsonValue();
    waited.push(n);
  }
  return waited;
}

// The bundle of `program` the tests were given, and the example data's folder.
function bundleOf(program) { return path.join(process.env.STIMULUS_WEB_BUNDLES, program); }
function examplesOf(program) { return path.join(process.env.STIMULUS_EXAMPLES, program); }

// Runs `body` as one named case; a failure is reported and the exit code set.
async function check(name, body) {
  try {
    await body();
    console.log(`ok ${name}`);
  } catch (e) {
    console.log(`FAILED ${name}: ${e.stack || e}`);
    process.exitCode = 1;
  }
}

module.exports = {open, frames, passGate, ended, downloaded, recordCsv, factsCsv, workbookOf, checkWorkbook, canvasPixels, csvRows, watchScreens, screensSeen, expectScreensAsOnLinux,
  linuxScreens, linuxTimeline, replayKeys, bundleOf, examplesOf, check};
