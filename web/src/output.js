  // ---------------------------------------------------------------------------------------------
  // Output

  // Without a GPU every frame the widget draws costs tens of milliseconds of style, layout and
  // paint, taken from its parse (and from the other panes' echoes). So it draws less:
  // - After every scroll the widget redraws all its rows for its selection at the next frame,
  //   outside its own frame scheduling, selection or not: during a `cat` that is a full redraw
  //   every frame. With no selection before or after, nothing of it would change; it is skipped.
  // - While it has more output waiting than it parses in a slice or two, it draws at most every
  //   BEHIND_FRAME_MS (and not while another pane waits for an echo), and at the full rate again
  //   as soon as it has caught up.
  // This reaches into the widget's renderer, whose version is pinned; where the parts are not
  // there, the widget draws as it always does.
  const BEHIND_UNITS = 32768;
  const BEHIND_FRAME_MS = 100;
  const CAUGHT_UP_MS = 10;

  function drawLess(pane) {
    const term = pane.term;
    const core = term._core;
    const render = core && core._renderService;
    if (render && typeof render.handleSelectionChanged === "function" && render._selectionState) {
      const selectionChanged = render.handleSelectionChanged.bind(render);
      let selected = false;
      render.handleSelectionChanged = (start, end, columnSelectMode) => {
        const now = !!(start && end);
        if (!now && !selected) return;
        selected = now;
        selectionChanged(start, end, columnSelectMode);
      };
    }
    const buffer = core && core._writeBuffer;
    const debouncer = render && render._renderDebouncer;
    if (!buffer || typeof buffer._pendingData !== "number" || !debouncer || typeof debouncer.refresh !== "function") return;
    const refresh = debouncer.refresh.bind(debouncer);
    const behind = () => buffer._pendingData > BEHIND_UNITS;
    let held = null;
    let timer = 0;
    const release = () => {
      if (timer) clearTimeout(timer);
      timer = 0;
      if (pane.closed) held = null;
      if (!held) return;
      // A frame of a pane that is behind waits for another pane's echo, like its parse.
      if (behind() && othersAwaitEcho(pane)) {
        parked.add(release);
        return;
      }
      const rows = held;
      held = null;
      refresh(rows.start, rows.end, rows.count);
    };
    debouncer.refresh = (start, end, count) => {
      if (!behind()) {
        release();
        refresh(start, end, count);
        return;
      }
      const first = start === undefined ? 0 : start;
      const last = end === undefined ? count - 1 : end;
      held = held
        ? { start: Math.min(held.start, first), end: Math.max(held.end, last), count: count }
        : { start: first, end: last, count: count };
      if (!timer) timer = setTimeout(release, BEHIND_FRAME_MS);
    };
    // Caught up: the held frame goes once no more output has come for a moment, since during a
    // stream the next delivery is usually on its way already.
    let settling = 0;
    term.onWriteParsed(() => {
      if (!held || behind() || settling) return;
      settling = setTimeout(() => {
        settling = 0;
        if (held && !behind()) release();
      }, CAUGHT_UP_MS);
    });
  }

  // The widget parses a backlog in slices of a dozen milliseconds, each next slice a timer set
  // by the last. The engine holds nested timers back by at least 4 ms each, a quarter of the
  // parse's time, so the next slice starts from a message task instead, whose timers are not
  // nested. A write that the widget parses at once (an echo) still does.
  //
  // Keystrokes first: while another pane waits for the echo of a key (at most ECHO_WAIT_MS), a
  // pane's backlog waits, so that the page is free to take the echo when it comes and to draw it.
  const ECHO_WAIT_MS = 50;
  const awaitingEcho = new Map(); // pane -> when its key went out
  const parked = new Set(); // the backlogs waiting meanwhile: functions that resume them
  let echoTimer = 0;

  function expectEcho(pane) {
    awaitingEcho.set(pane, performance.now());
    if (!echoTimer) echoTimer = setTimeout(expireEchoes, ECHO_WAIT_MS);
  }

  function echoArrived(pane) {
    if (awaitingEcho.delete(pane) && awaitingEcho.size === 0) resumeBacklogs();
  }

  function expireEchoes() {
    echoTimer = 0;
    const now = performance.now();
    let oldest = now;
    for (const [pane, since] of awaitingEcho) {
      if (now - since >= ECHO_WAIT_MS || pane.closed) awaitingEcho.delete(pane);
      else oldest = Math.min(oldest, since);
    }
    if (awaitingEcho.size === 0) resumeBacklogs();
    else echoTimer = setTimeout(expireEchoes, oldest + ECHO_WAIT_MS - now);
  }

  function resumeBacklogs() {
    const waiting = [...parked];
    parked.clear();
    waiting.forEach((resume) => resume());
  }

  function othersAwaitEcho(pane) {
    for (const other of awaitingEcho.keys()) if (other !== pane) return true;
    return false;
  }

  function parseBacklogInTurn(pane) {
    const buffer = pane.term._core && pane.term._core._writeBuffer;
    if (!buffer || typeof buffer._innerWrite !== "function" || typeof buffer.write !== "function") return;
    const innerWrite = buffer._innerWrite;
    const write = buffer.write;
    const channel = new MessageChannel();
    const waiting = [];
    const next = () => {
      // A closed pane's widget is gone with whatever it had left to parse.
      if (pane.closed) waiting.length = 0;
      if (waiting.length === 0) return;
      if (othersAwaitEcho(pane)) {
        parked.add(next);
        return;
      }
      innerWrite.apply(buffer, waiting.shift());
    };
    channel.port1.onmessage = next;
    let writing = false;
    buffer.write = function (...args) {
      writing = true;
      try {
        return write.apply(buffer, args);
      } finally {
        writing = false;
      }
    };
    buffer._innerWrite = function (...args) {
      if (writing) return innerWrite.apply(buffer, args);
      waiting.push(args);
      channel.port2.postMessage(0);
    };
  }

