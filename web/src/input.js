  // ---------------------------------------------------------------------------------------------
  // Input

  // A key goes to its session at once. A large paste goes in pieces, the next one only once the
  // session has taken the last: one message of megabytes would hold the page and the application
  // up for as long as it takes to copy, and the session would have to queue all of it for a
  // program that may read slowly. Keys typed meanwhile wait behind the paste, in order.
  const INPUT_PIECE_UNITS = 262144;
  // What one key or a short burst of typing sends.
  const KEYS_UNITS = 16;
  const INPUT_FULL = "terminal input full";
  const INPUT_RETRY_MS = [5, 10, 20, 50, 100, 200];

  function sendInput(pane, data) {
    if (!pane.input && data.length <= INPUT_PIECE_UNITS) {
      if (data.length <= KEYS_UNITS) expectEcho(pane);
      callIgnoringFailure("pty_write", { id: pane.pty, data: data });
      return;
    }
    if (!pane.input) pane.input = { pieces: [], busy: false, retries: 0 };
    for (let at = 0; at < data.length; ) {
      let end = Math.min(data.length, at + INPUT_PIECE_UNITS);
      // Never between the two halves of a character outside the basic plane.
      const last = data.charCodeAt(end - 1);
      if (end < data.length && last >= 0xd800 && last <= 0xdbff) end--;
      pane.input.pieces.push(data.slice(at, end));
      at = end;
    }
    sendNextPiece(pane);
  }

  function sendNextPiece(pane) {
    const input = pane.input;
    if (!input || input.busy) return;
    if (input.pieces.length === 0 || pane.closed || pane.pty === null) {
      pane.input = null;
      return;
    }
    input.busy = true;
    call("pty_write", { id: pane.pty, data: input.pieces[0] }).then(
      () => {
        input.pieces.shift();
        input.retries = 0;
        input.busy = false;
        sendNextPiece(pane);
      },
      (error) => {
        input.busy = false;
        // The program has not read what it was given yet: the same piece again, a little later.
        if (String(error).startsWith(INPUT_FULL) && !pane.closed) {
          const wait = INPUT_RETRY_MS[Math.min(input.retries++, INPUT_RETRY_MS.length - 1)];
          setTimeout(() => sendNextPiece(pane), wait);
          return;
        }
        pane.input = null;
      },
    );
  }

