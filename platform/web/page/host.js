// The program's window system in the browser, the host object (`Module.stimulus`) that
// platform/web/web_backend.cpp asks for each of its parts: the canvas, the keys and the pointer's
// button (forwarded as they come, with their timestamps), the animation frames and the presents
// drawn on them, the error box's picture. It also drives the program's loop: once the program has
// started (drive), it calls the program's turns after each animation frame's callback, after each
// event it queues and at the wake the program gave (shell/web_session.cpp). The program decides what the keys and
// clicks do; the page (page.js) makes the host and owns the rest: the gate, full screen, the record.
'use strict';

// makeHost(canvas, page): the host on the canvas. `page` is what the host asks of the page:
// gateUp() (whether the gate is showing: its keys are then the gate's), windowShown() (the canvas
// is shown: the gate goes), regate(then) (full screen lost: the gate again unless it is up, and
// `then` once it is passed). The page sets `fullScreenWanted` and `keyboardLocked` on the host as
// it enters full screen, `screenSize` and `running` as it starts the program, and `onEnded(code)`,
// what it does once the program has ended.
const makeHost = (function () {
  // The events the program takes (platform/web/web_backend.cpp): {kind, a, b, at}.
  const EVENT_KEY = 1, EVENT_REPAINT = 2, EVENT_FRAME = 5, EVENT_SHOWN = 6, EVENT_SHOWN_AT_ONCE = 7,
    EVENT_BUTTON_DOWN = 8, EVENT_BUTTON_UP = 9;
  const KEY_ESCAPE = 27;

  // Yields to the browser and comes back as soon as it can (a message: no timer's clamping).
  const channel = new MessageChannel();
  const yielded = [];
  channel.port1.onmessage = () => { const f = yielded.shift(); if (f) f(); };
  function soon(f) { yielded.push(f); channel.port2.postMessage(0); }

  // Calls f once wakeMs (performance.now()) has come, never before it and never before at()
  // has returned: a timer's delay is whole milliseconds (the fraction dropped), so one that fires
  // early is set again, and the last fraction of a millisecond is yields. Returns what cancels it.
  function at(wakeMs, f) {
    let timer = null, cancelled = false;
    const arm = () => {
      if (cancelled) return;
      const left = wakeMs - performance.now();
      if (left <= 0) f(); else if (left < 1) soon(arm); else timer = setTimeout(arm, left);
    };
    soon(arm);
    return () => { cancelled = true; if (timer !== null) clearTimeout(timer); };
  }

  function makeHost(canvas, page) {
    const context = canvas.getContext('2d', {alpha: false});
    const events = [];
    let wakeWaiter = null;
    // The animation frames: each one's count and timestamp, told to the program as it runs. The
    // frames the browser skipped are counted by the time between two frames against the refresh
    // period of the program's plan (refreshPeriod; before the plan has one, and for a module not
    // driven, one a frame): the page keeps no period of its own.
    let count = 0, lastTime = null, refreshPeriod = () => 0;
    let toDraw = [];     // presents waiting for their animation frame
    let drawnLast = [];  // presents drawn in the last frame, told of the next one
    let box = null;      // the error box the program shows on the canvas: its image and place
    let hidden = document.hidden;
    const host = {
      running: false,
      screenSize: null,
      keyboardLocked: false,
      driven: false,
      onEnded: () => {},
    };
    // The program's turns (drive): the function that takes them, whether a call is under way or
    // asked for, and what cancels the timer set for the wake the last call gave.
    let turns = null, turning = false, turnsAsked = false, cancelWake = null;

    // Takes the program's turns that are due, then schedules the next call for the wake the
    // program gives (none: the next event or animation frame calls it).
    function takeTurns() {
      if (!turns || turning) return;
      turning = true;
      let wakeMs;
      try {
        wakeMs = turns();
      } finally {
        turning = false;
      }
      if (cancelWake) { cancelWake(); cancelWake = null; }
      if (turns && wakeMs !== Infinity) cancelWake = at(wakeMs, () => { cancelWake = null; takeTurns(); });
    }
    // After an event: the turns as soon as the browser lets the page go on (one call for a burst).
    function turnsSoon() {
      if (!turns || turnsAsked) return;
      turnsAsked = true;
      soon(() => { turnsAsked = false; takeTurns(); });
    }

    // An event for the program: a waiting module's wait ends; a driven program's turns are asked for.
    function queue(event) {
      events.push(event);
      if (wakeWaiter) { const w = wakeWaiter; wakeWaiter = null; w(); }
    }
    function push(event) {
      queue(event);
      turnsSoon();
    }

    function put(image, x, y) {
      context.putImageData(image, x, y);
      if (box) context.putImageData(box.image, box.x, box.y);  // the box stays above the window
    }

    function onFrame(time) {
      if (lastTime !== null) {
        const period = refreshPeriod();
        count += period > 0 ? Math.max(1, Math.round((time - lastTime) / period)) : 1;
      }
      lastTime = time;
      if (host.running) queue({kind: EVENT_FRAME, a: count, at: time});
      for (let i = 0; i < drawnLast.length; ++i) queue({kind: EVENT_SHOWN, a: count, at: time});
      drawnLast = [];
      // The presents waiting for this frame (or an earlier one) are drawn, to be reported with the
      // next frame's timestamp; the others wait.
      const later = [];
      for (const p of toDraw) {
        if (p.drawIn <= count) {
          put(p.image, p.x, p.y);
          drawnLast.push(p);
        } else {
          later.push(p);
        }
      }
      toDraw = later;
      requestAnimationFrame(onFrame);
      // The program's turns on this frame's events once the frame is handed over, not in this
      // callback: the compositor takes the canvas into this frame only once the callback has
      // returned in time, and a callback that runs some 8 ms or more shows its drawing a refresh
      // later, which the frames' timestamps do not tell. What the turns present waits for its frame:
      // one made now for the frame counted now goes into the next frame (and is reported so).
      soon(takeTurns);
    }

    // A hidden page has no animation frames: what waits for one is drawn at once.
    function flushPresents() {
      for (const p of toDraw) put(p.image, p.x, p.y);
      for (let i = 0; i < toDraw.length + drawnLast.length; ++i) push({kind: EVENT_SHOWN_AT_ONCE, at: performance.now()});
      toDraw = [];
      drawnLast = [];
    }

    host.screen = () => host.screenSize;
    host.showWindow = () => {
      canvas.hidden = false;
      page.windowShown();
    };
    // A program: from now on its turns are called (turn() takes those due and returns the next
    // wake on performance.now()'s clock, Infinity for none), until it has ended; period() gives its
    // plan's refresh period in ms (0: none yet).
    host.drive = (turn, period) => {
      host.driven = true;
      turns = turn;
      refreshPeriod = period;
      turnsSoon();
    };
    host.ended = (code) => {
      turns = null;
      refreshPeriod = () => 0;
      if (cancelWake) { cancelWake(); cancelWake = null; }
      soon(() => host.onEnded(code));  // once the program's call has returned
    };
    // A module whose loop blocks (the backend contract's runner) waits here instead, through
    // Asyncify, until an event or the wake. Each wait owns its wake: one that an event ended early
    // (its timer or its yield still to come) never ends the module's next wait, which would then
    // miss the events meant to end it.
    host.wait = (wakeMs) => new Promise((resolve) => {
      if (events.length) { resolve(); return; }
      let cancel = null, done = false;
      const wake = () => {
        if (done) return;
        done = true;
        if (cancel) cancel();
        if (wakeWaiter === wake) wakeWaiter = null;
        resolve();
      };
      wakeWaiter = wake;
      if (wakeMs === null) return;  // no wake: until an event comes
      cancel = at(wakeMs, wake);
    });
    host.takeEvent = () => events.shift() || null;
    host.present = (heap, offset, stride, x, y, w, h, drawIn) => {
      const image = new ImageData(w, h);
      const out = new Uint32Array(image.data.buffer);
      for (let row = 0; row < h; ++row) {
        const from = offset + (y + row) * stride + x;
        for (let col = 0; col < w; ++col) {
          const p = heap[from + col];  // 0x00RRGGBB
          out[row * w + col] = 0xFF000000 | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >>> 16) & 0xFF);
        }
      }
      if (drawIn <= -2) {
        put(image, x, y);  // at once, unreported
      } else if (hidden) {
        put(image, x, y);
        push({kind: EVENT_SHOWN_AT_ONCE, at: performance.now()});
      } else {
        toDraw.push({image, x, y, drawIn: drawIn < 0 ? -Infinity : drawIn});
      }
    };
    // The box is the program's: it draws it here, and takes it off when its controller says so.
    host.showBox = (heap, offset, w, h, x, y) => {
      const image = new ImageData(w, h);
      const out = new Uint32Array(image.data.buffer);
      for (let i = 0; i < w * h; ++i) {
        const p = heap[offset + i];
        out[i] = 0xFF000000 | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >>> 16) & 0xFF);
      }
      box = {image, x, y};
      context.putImageData(image, x, y);
      canvas.style.cursor = 'default';
    };
    host.hideBox = () => {
      box = null;
      canvas.style.cursor = 'none';
    };
    host.clockResolution = () => {
      let best = Infinity, last = performance.now();
      for (let i = 0; i < 100000 && best > 0.001; ++i) {
        const now = performance.now();
        if (now > last) { best = Math.min(best, now - last); last = now; }
      }
      return best;
    };
    host.browser = () => navigator.userAgent + '; screen ' + screen.width + 'x' + screen.height +
      (host.keyboardLocked ? '; Escape kept by navigator.keyboard.lock' : '; Escape: leaving full screen counts as Escape');

    // The pointer's main button on the canvas, at its point in canvas pixels (the program's box
    // takes it while one is up).
    function onButton(e) {
      if (!host.running || e.button !== 0) return;
      const ratio = window.devicePixelRatio || 1;
      const rect = canvas.getBoundingClientRect();
      push({kind: e.type === 'mousedown' ? EVENT_BUTTON_DOWN : EVENT_BUTTON_UP,
        a: (e.clientX - rect.left) * ratio, b: (e.clientY - rect.top) * ratio, at: e.timeStamp});
    }
    canvas.addEventListener('mousedown', onButton);
    canvas.addEventListener('mouseup', onButton);

    // Every key goes to the program with its keyCode and timeStamp (while a box is up its
    // controller takes them).
    document.addEventListener('keydown', (e) => {
      if (!host.running || page.gateUp()) return;  // the gate's keys are the gate's
      e.preventDefault();
      push({kind: EVENT_KEY, a: e.keyCode, at: e.timeStamp});
    });
    document.addEventListener('fullscreenchange', (e) => {
      if (!host.running || document.fullscreenElement) return;
      if (!host.keyboardLocked) {
        // The browser took Escape to leave full screen: the participant's Escape.
        push({kind: EVENT_KEY, a: KEY_ESCAPE, at: e.timeStamp});
      } else {
        regate();  // full screen lost otherwise: the gate again
      }
    });
    document.addEventListener('visibilitychange', () => {
      hidden = document.hidden;
      if (!host.running) return;
      if (hidden) {
        flushPresents();
      } else if (document.fullscreenElement || !host.fullScreenWanted) {
        push({kind: EVENT_REPAINT});  // the window was covered: repainted, as the desktop's is
      } else {
        regate();
      }
    });
    // Full screen lost while the program runs: the gate again, then the whole canvas repainted.
    function regate() {
      page.regate(() => push({kind: EVENT_REPAINT}));
    }
    requestAnimationFrame(onFrame);
    return host;
  }

  return makeHost;
})();
