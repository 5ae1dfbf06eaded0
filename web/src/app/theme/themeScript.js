// Inlined as a classic script at the top of each page's <head> (see
// inlineThemeScript.ts) so the "dark" class is set before first paint; a module
// script would run too late and the page would flash light.
(function (win) {
  var doc = win.document;
  var query = win.matchMedia ? win.matchMedia("(prefers-color-scheme: dark)") : null;

  function apply() {
    var forced = new URLSearchParams(win.location.search).get("darkmode");
    var dark = forced === null ? !!(query && query.matches) : forced === "true";
    doc.documentElement.classList.toggle("dark", dark);
  }

  apply();
  if (query) {
    if (query.addEventListener) query.addEventListener("change", apply);
    else if (query.addListener) query.addListener(apply);
  }
  // Back/forward may land on an address with a different darkmode parameter;
  // pageshow also covers pages restored from the back-forward cache.
  win.addEventListener("popstate", apply);
  win.addEventListener("pageshow", apply);
})(window);
