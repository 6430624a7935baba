  // ---------------------------------------------------------------------------------------------
  // Session events

  function onPtyData(payload) {
    const pane = payload && byPty.get(payload.id);
    if (!pane) return;
    pane.term.write(payload.data);
    if (awaitingEcho.size) echoArrived(pane);
  }

  function onPtyExit(payload) {
    const pane = payload && byPty.get(payload.id);
    if (!pane) return;
    pane.dead = true;
    byPty.delete(payload.id);
    pane.term.write("\r\n\x1b[90m[" + t("exited") + "]\x1b[0m\r\n");
    renderTabs();
  }

