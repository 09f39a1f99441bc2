// The backend contract (tests/contract) on the web backend: its runner (tests/web/contract, built by
// scripts/web-build contract into STIMULUS_WEB_CONTRACT) loaded by the programs' own page as a
// bundle loads a program, in headless Chromium. The runner reads the screen from the canvas and
// asks this test for the participant's input: keys and clicks through puppeteer's keyboard and
// mouse (the browser's debugging protocol: trusted events, as a participant's). Every case of
// GoogleTest's report is printed (a skipped case with its reason); the test fails unless every case
// that ran passed.
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');

const WIDTH = 800, HEIGHT = 600;
const FONT = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf';

// The puppeteer name of a key of the key table (platform/keys.h).
function keyName(code) {
  const named = {8: 'Backspace', 9: 'Tab', 13: 'Enter', 16: 'Shift', 17: 'Control', 18: 'Alt', 27: 'Escape',
    32: 'Space', 33: 'PageUp', 34: 'PageDown', 35: 'End', 36: 'Home', 37: 'ArrowLeft', 38: 'ArrowUp',
    39: 'ArrowRight', 40: 'ArrowDown', 45: 'Insert', 46: 'Delete'};
  if (named[code]) return named[code];
  if (code >= 65 && code <= 90) return 'Key' + String.fromCharCode(code);
  if (code >= 48 && code <= 57) return 'Digit' + String.fromCharCode(code);
  if (code >= 96 && code <= 105) return 'Numpad' + (code - 96);
  if (code >= 112 && code <= 123) return 'F' + (code - 111);
  throw new Error(`no key of code ${code}`);
}

// A bundle of the runner: the page's files, the module, the whole font, no data.
function contractBundle() {
  const built = process.env.STIMULUS_WEB_CONTRACT;
  assert.ok(built && fs.existsSync(path.join(built, 'contract_web.js')),
    `no contract_web.js in STIMULUS_WEB_CONTRACT (${built}): scripts/web-build BUILD_DIR contract builds it`);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'stimulus-web-contract-'));
  const pageFiles = path.join(__dirname, '..', '..', 'platform', 'web', 'page');
  for (const f of ['index.html', 'page.css', 'host.js', 'page.js']) fs.copyFileSync(path.join(pageFiles, f), path.join(folder, f));
  for (const f of ['contract_web.js', 'contract_web.wasm']) fs.copyFileSync(path.join(built, f), path.join(folder, f));
  fs.copyFileSync(FONT, path.join(folder, 'ipag.ttf'));
  fs.writeFileSync(path.join(folder, 'bundle.json'), JSON.stringify({program: 'contract_web', font: 'ipag.ttf', data: []}));
  return folder;
}

(async () => {
  await lib.check('the backend contract on the web backend: every case passes', async () => {
    const folder = contractBundle();
    const s = await lib.open(folder, {width: WIDTH, height: HEIGHT});
    const report = [];
    try {
      s.page.on('console', (m) => report.push(m.text()));
      await s.page.exposeFunction('contractPressKey', (code) => s.page.keyboard.press(keyName(code)));
      await s.page.exposeFunction('contractClick', (x, y) => s.page.mouse.click(x, y));
      await s.page.goto(s.url);
      await lib.passGate(s.page);
      const code = await s.page.waitForFunction(() => document.documentElement.dataset.ended,
        {timeout: 400000, polling: 1000}).then((h) => h.jsonValue());
      const lines = report.join('\n').split('\n');
      for (const line of lines) if (/^\[ +(OK|FAILED|SKIPPED) +\]|^\s*(Skipped|Expected|Value of|Which is|  Actual)|: (Failure|Skipped)$/.test(line)) console.log(line);
      const passed = lines.filter((l) => /^\[ +OK +\] BackendContract_Web\./.test(l)).length;
      const failed = lines.filter((l) => /^\[ +FAILED +\] BackendContract_Web\./.test(l));
      if (code !== '0' || failed.length || passed === 0) console.log(report.join('\n'));
      assert.deepStrictEqual(failed, [], 'cases failed');
      assert.ok(passed > 0, 'no case ran');
      assert.strictEqual(code, '0', 'the runner\'s exit code');
    } finally {
      await s.close();
      fs.rmSync(folder, {recursive: true, force: true});
    }
  });
})();
