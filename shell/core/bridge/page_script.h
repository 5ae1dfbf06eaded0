#pragma once
// Injected at document start into every frame, before any page script: defines the
// bridge marker `window.__TESSEL__` and hands external `_blank` links to the shell.
//
// Transport: WebKit's script message handler "tessel" with a reply. Requests are
// sent as a JSON text {cmd, args}; the native side always answers with a JSON text
// envelope {ok, value} or {ok: false, error} so that a rejection carries exactly the
// command's plain error text (WebKit would otherwise wrap it in its own error).
// Events arrive through __TESSEL__.__deliver(event, payload).
namespace tessel {

inline constexpr const char* kPageScript = R"JS((function () {
  if (window.__TESSEL__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessel;
  if (!handler) return;
  var listeners = new Map();
  var nextId = 1;
  function invoke(cmd, args) {
    var body;
    try { body = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args }); }
    catch (e) { return Promise.reject("arguments of " + cmd + " are not JSON: " + e); }
    return handler.postMessage(body).then(function (text) {
      var r = JSON.parse(text);
      if (r.ok) return r.value;
      throw r.error;
    });
  }
  function listen(event, handlerFn) {
    var id = nextId++;
    var set = listeners.get(event);
    if (!set) { set = new Map(); listeners.set(event, set); }
    set.set(id, handlerFn);
    return function unlisten() {
      var s = listeners.get(event);
      if (s) { s.delete(id); if (s.size === 0) listeners.delete(event); }
    };
  }
  function deliver(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set.entries()).forEach(function (entry) {
      try { entry[1]({ event: event, id: entry[0], payload: payload }); }
      catch (e) { console.error("[bridge] listener for " + event + " failed:", e); }
    });
  }
  function emit(event, payload) {
    return invoke("builtin:event.emit", { event: event, payload: payload === undefined ? null : payload });
  }
  Object.defineProperty(window, "__TESSEL__", {
    value: Object.freeze({ invoke: invoke, listen: listen, emit: emit, __deliver: deliver }),
    writable: false, configurable: false, enumerable: false
  });

  var EXTERNAL = /^(https?:\/\/|mailto:|tel:)/i;
  document.addEventListener("click", function (e) {
    if (e.defaultPrevented) return;
    var el = e.target;
    while (el && !(el.tagName && el.tagName.toUpperCase() === "A")) el = el.parentElement;
    if (!el) return;
    var href = el.href || el.getAttribute("href") || "";
    if (!EXTERNAL.test(href)) return;
    var target = el.getAttribute("target");
    if (!target) {
      var base = document.querySelector("base[target]");
      target = base ? base.getAttribute("target") : "";
    }
    if (target !== "_blank") return;
    e.preventDefault();
    invoke("builtin:shell.open", { url: href }).catch(function (err) {
      console.error("[bridge] could not open " + href + ": " + err);
    });
  }, true);
})();)JS";

}  // namespace tessel
