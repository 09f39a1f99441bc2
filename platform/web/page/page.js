// The page of a study bundle (scripts/web): loads the program built for the browser
// (platform/web), its font and data files, shows the gate, starts the program in full screen and,
// at its end, hands the record over: as a download, or to JATOS when the page runs inside it.
// The program's window system, the host object (`Module.stimulus`), is host.js's makeHost, loaded
// before this file.
'use strict';

(function () {
  const FONT_PATH = '/stimulus/ipag.ttf';  // platform/web/web_files.h
  const DATA_FOLDER = '/data';
  const RECORD_FOLDER = '/record';

  const canvas = document.getElementById('screen');
  const gate = document.getElementById('gate');
  const gateNote = document.getElementById('gate-note');
  const gateStart = document.getElementById('gate-start');
  const ended = document.getElementById('ended');

  // The page's query: inside JATOS the study link's (jatos.urlQueryParameters; the component's own
  // address is JATOS's), elsewhere the page's address's.
  function pageQuery() {
    if (window.jatos && jatos.urlQueryParameters) return new URLSearchParams(jatos.urlQueryParameters);
    return new URLSearchParams(location.search);
  }
  const stderr = [];
  let host = null;

  function showGate(then) {
    canvas.hidden = true;
    gate.hidden = false;
    gateNote.textContent = '';
    gateStart.hidden = false;
    gateStart.focus();
    const start = async () => {
      gateStart.removeEventListener('click', start);
      document.removeEventListener('keydown', onEnter, true);
      await enterFullScreen();
      canvas.hidden = false;
      gate.hidden = true;
      then();
    };
    const onEnter = (e) => {
      if (e.key !== 'Enter') return;
      e.preventDefault();
      e.stopPropagation();
      start();
    };
    gateStart.addEventListener('click', start);
    document.addEventListener('keydown', onEnter, true);
  }

  async function enterFullScreen() {
    host.fullScreenWanted = true;
    try {
      if (!document.fullscreenElement) await document.documentElement.requestFullscreen({navigationUI: 'hide'});
    } catch (e) {
      console.warn('full screen refused: ' + e);
    }
    try {
      if (navigator.keyboard && navigator.keyboard.lock) {
        await navigator.keyboard.lock(['Escape']);
        host.keyboardLocked = true;
      }
    } catch (e) {
      host.keyboardLocked = false;
    }
    // The page's size once full screen has taken effect.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  }

  function refuse(text) {
    gateNote.textContent = text;
    gateStart.hidden = true;
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error('cannot load ' + src));
      document.body.appendChild(script);
    });
  }

  async function fetchBytes(path) {
    const response = await fetch(path);
    if (!response.ok) throw new Error(path + ': ' + response.status);
    return new Uint8Array(await response.arrayBuffer());
  }

  // The record's files, each as its name and bytes.
  function recordFiles(Module) {
    try {
      return Module.FS.readdir(RECORD_FOLDER).filter((n) => n !== '.' && n !== '..').sort()
        .map((name) => ({name, bytes: Module.FS.readFile(RECORD_FOLDER + '/' + name)}));
    } catch (e) {
      return [];
    }
  }

  // The record (CSV), its session facts (.session.csv) and the workbook for Excel (.xlsx).
  function typeOf(name) {
    return name.endsWith('.xlsx') ? 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' : 'text/csv';
  }

  // Links to the record's files, each clicked at once: the browser saves them as downloads.
  function offerDownloads(files) {
    const list = document.getElementById('ended-files');
    for (const f of files) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([f.bytes], {type: typeOf(f.name)}));
      link.download = f.name;
      link.textContent = f.name;
      const item = document.createElement('li');
      item.appendChild(link);
      list.appendChild(item);
      link.click();
    }
  }

  // Inside JATOS: the files uploaded as the result's files, the CSV as its result data, then the
  // study ended (JATOS then shows its end page). What JATOS could not take is never lost: the files
  // are then downloaded as outside JATOS, the page says so, and the study ends, marked as failed
  // with what was missing, once the participant has saved them (until then the links stay).
  async function handOverToJatos(files, code) {
    const note = document.getElementById('ended-note');
    const failed = [];
    for (const f of files) {
      try {
        await jatos.uploadResultFile(new Blob([f.bytes], {type: typeOf(f.name)}), f.name);
      } catch (e) {
        failed.push(f.name + ' (' + (e && e.message ? e.message : String(e)) + ')');
      }
    }
    const rows = files.find((f) => f.name.endsWith('.csv') && !f.name.endsWith('.session.csv'));
    try {
      await jatos.submitResultData(rows ? new TextDecoder().decode(rows.bytes) : '');
    } catch (e) {
      failed.push('result data (' + (e && e.message ? e.message : String(e)) + ')');
    }
    let message;
    if (failed.length) {
      message = 'not received by JATOS: ' + failed.join(', ') + '; the participant downloaded ' +
        files.map((f) => f.name).join(', ');
      offerDownloads(files);
      note.textContent = '記録をサーバーに送れませんでした。記録はダウンロードしました（ダウンロードされないときは下のファイルを' +
        '保存してください）。保存したファイルを実験者に送ってください。保存したら「終了する」を押してください。' +
        ' (The record could not be sent to the server: it was downloaded instead; send the files to the experimenter.)';
      const done = document.getElementById('ended-done');
      done.hidden = false;
      done.focus();
      await new Promise((resolve) => done.addEventListener('click', resolve, {once: true}));
      done.hidden = true;
    } else {
      note.textContent = '記録を送りました。';
    }
    const successful = (code === 0 || code === 3) && !failed.length;
    try {
      await (message === undefined ? jatos.endStudy(successful) : jatos.endStudy(successful, message));
    } catch (e) {
      note.textContent += ' JATOS に終了を伝えられませんでした (JATOS did not take the end of the study: ' +
        (e && e.message ? e.message : String(e)) + ')';
    }
  }

  async function handOver(files, code) {
    if (window.jatos) {
      await handOverToJatos(files, code);
      return;
    }
    offerDownloads(files);
    document.getElementById('ended-note').textContent =
      files.length ? '記録をダウンロードしました (ダウンロードされないときは下のファイルを保存してください)。' : '';
  }

  async function finish(Module, code) {
    host.running = false;
    if (document.fullscreenElement) await document.exitFullscreen().catch(() => {});
    canvas.hidden = true;
    gate.hidden = true;
    ended.hidden = false;
    if (code !== 0 && code !== 3 && stderr.length) {
      const pre = document.createElement('pre');
      pre.textContent = stderr.join('\n');
      ended.appendChild(pre);
    }
    document.title = 'ended ' + code;
    await handOver(recordFiles(Module), code);
    document.documentElement.dataset.ended = String(code);
  }

  // Runs the module's main with `argv`; resolves with what it returned once it has: a program's
  // main starts its session and returns at once, the host then calling its turns (host.drive,
  // its exit code told at its end); a module whose loop blocks (the backend contract's runner)
  // gives the page back to the browser in each wait and returns its exit code at its end.
  function runMain(Module, argv) {
    const encoder = new TextEncoder();
    const pointers = Module._malloc(4 * (argv.length + 1));
    argv.forEach((arg, i) => {
      const bytes = encoder.encode(arg);
      const p = Module._malloc(bytes.length + 1);
      Module.HEAPU8.set(bytes, p);
      Module.HEAPU8[p + bytes.length] = 0;
      Module.HEAP32[(pointers >> 2) + i] = p;
    });
    Module.HEAP32[(pointers >> 2) + argv.length] = 0;
    return new Promise((resolve) => resolve(
      Module.ccall('main', 'number', ['number', 'number'], [argv.length, pointers], {async: true})));
  }

  async function main() {
    if (window.jatos) await new Promise((resolve) => jatos.onLoad(resolve));
    const bundle = await (await fetch('bundle.json')).json();
    await loadScript(bundle.program + '.js');
    host = makeHost(canvas, {
      gateUp: () => !gate.hidden,
      windowShown: () => { gate.hidden = true; },
      regate: (then) => { if (gate.hidden) showGate(then); },
    });
    let exit;
    const exited = new Promise((resolve) => { exit = resolve; });
    host.onEnded = (code) => exit(code);
    const Module = await StimulusProgram({
      stimulus: host,
      locateFile: (path) => path,
      print: (text) => console.log(text),
      printErr: (text) => { stderr.push(text); console.warn(text); },
      onAbort: () => exit(1),
    });

    Module.FS.mkdir('/stimulus');
    Module.FS.writeFile(FONT_PATH, await fetchBytes(bundle.font));
    Module.FS.mkdir(DATA_FOLDER);
    for (const name of bundle.data) Module.FS.writeFile(DATA_FOLDER + '/' + name, await fetchBytes('data/' + name));
    Module.FS.mkdir(RECORD_FOLDER);

    // The program reads the query by its own options: what it takes becomes its arguments, what it
    // does not take is ignored (and named in the record's facts), and a value it cannot start
    // with is refused here, before the gate.
    const asked = JSON.parse(Module.ccall('stimulus_page_query', 'string', ['string'], [pageQuery().toString()]));
    if (asked.refused) { refuse(asked.refused); return; }
    const args = ['-C', DATA_FOLDER, '--record', RECORD_FOLDER].concat(asked.args);

    showGate(() => {
      const size = {width: Math.round(window.innerWidth * (window.devicePixelRatio || 1)),
                    height: Math.round(window.innerHeight * (window.devicePixelRatio || 1)),
                    ratio: window.devicePixelRatio || 1};
      host.screenSize = size;
      canvas.width = size.width;
      canvas.height = size.height;
      canvas.style.width = size.width / size.ratio + 'px';
      canvas.style.height = size.height / size.ratio + 'px';
      host.running = true;
      runMain(Module, [bundle.program].concat(args)).then((code) => { if (!host.driven) exit(code); },
        (e) => { stderr.push(String(e)); exit(1); });
    });
    const code = await exited;
    await finish(Module, code);
  }

  main().catch((e) => {
    console.error(e);
    gateNote.textContent = '読み込めませんでした: ' + e.message;
    document.documentElement.dataset.ended = 'error';
  });
})();
