  // ---------------------------------------------------------------------------------------------
  // Tab strip

  function wireTabStrip() {
    tabStrip.addEventListener("click", (ev) => {
      const close = ev.target.closest("[data-close]");
      if (close) {
        const tab = tabById(close.getAttribute("data-close"));
        if (tab) closeTab(tab);
        return;
      }
      const strip = ev.target.closest(".tab");
      const tab = strip && tabById(strip.getAttribute("data-k"));
      if (tab) selectTab(tab);
    });
    // A middle-button press would otherwise start the browser's autoscroll.
    tabStrip.addEventListener("mousedown", (ev) => {
      if (ev.button === 1) ev.preventDefault();
    });
    tabStrip.addEventListener("auxclick", (ev) => {
      if (ev.button !== 1) return;
      const strip = ev.target.closest(".tab");
      const tab = strip && tabById(strip.getAttribute("data-k"));
      if (tab) closeTab(tab);
    });
    tabStrip.addEventListener("contextmenu", (ev) => {
      const strip = ev.target.closest(".tab");
      const tab = strip && tabById(strip.getAttribute("data-k"));
      if (!tab) return;
      ev.preventDefault();
      tabMenu(tab, ev.clientX, ev.clientY);
    });
    // Vertical wheel turns move the strip sideways; it has no visible scroll bar to drag.
    tabStrip.addEventListener(
      "wheel",
      (ev) => {
        if (Math.abs(ev.deltaY) <= Math.abs(ev.deltaX)) return;
        tabStrip.scrollLeft += document.documentElement.dir === "rtl" ? -ev.deltaY : ev.deltaY;
        ev.preventDefault();
      },
      { passive: false },
    );
    $("newTab").addEventListener("click", () => newTab(""));
    $("profiles").addEventListener("click", (ev) => profilesMenu(ev.currentTarget));
  }

