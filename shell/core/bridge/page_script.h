#pragma once
// The two scripts the shell injects at document start, before any page script, into
// frames of the app's own origin only (the platform passes the origins as the
// injection allow list).
//
// The message handler "tessel" lives in a separate script world (kBridgeWorld): a
// page's own scripts cannot see it at all, only the relay below, which runs in that
// world and reports the frame's origin with every message, read where the page cannot
// forge it. The native side checks that origin before it acts.
//
// kPageScript (the page's world) defines the bridge marker `window.__TESSEL__` and
// hands external `_blank` links to the shell. A request travels as a DOM event to the
// relay, as the JSON text {cmd, args}; the native side always answers with a JSON text
// envelope {ok, value} or {ok: false, error} so that a rejection carries exactly the
// command's plain error text. Events arrive through __TESSEL__.__deliver(event, payload).
// Only strings cross between the worlds: WebKit would otherwise serialise objects.
namespace tessel {

inline constexpr const char* kBridgeWorld = "tessel-bridge";

inline constexpr const char* kRelayScript = R"JS((function () {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessel;
  if (!handler) return;
  function answer(id, text) {
    document.dispatchEvent(new CustomEvent("tessel-bridge-reply", { detail: id + "\n" + text }));
  }
  document.addEventListener("tessel-bridge-request", function (e) {
    var detail = typeof e.detail === "string" ? e.detail : "";
    var cut = detail.indexOf("\n");
    if (cut < 1) return;
    var id = detail.slice(0, cut);
    handler.postMessage({ origin: location.origin, body: detail.slice(cut + 1) }).then(
      function (text) { answer(id, text); },
      function (err) { answer(id, JSON.stringify({ ok: false, error: "bridge failure: " + err })); });
  });
})();)JS";

inline constexpr const char* kPageScript = R"JS((function () {
  if (window.__TESSEL__) return;
  var pending = new Map();
  var nextCall = 1;
  document.addEventListener("tessel-bridge-reply", function (e) {
    var detail = typeof e.detail === "string" ? e.detail : "";
    var cut = detail.indexOf("\n");
    var call = pending.get(detail.slice(0, cut));
    if (!call) return;
    pending.delete(detail.slice(0, cut));
    var r;
    try { r = JSON.parse(detail.slice(cut + 1)); }
    catch (err) { return call.reject("bridge failure: unreadable reply"); }
    if (r.ok) call.resolve(r.value); else call.reject(r.error);
  });
  var listeners = new Map();
  var nextId = 1;
  function invoke(cmd, args) {
    var body;
    try { body = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args }); }
    catch (e) { return Promise.reject("arguments of " + cmd + " are not JSON: " + e); }
    var id = String(nextCall++);
    return new Promise(function (resolve, reject) {
      pending.set(id, { resolve: resolve, reject: reject });
      document.dispatchEvent(new CustomEvent("tessel-bridge-request", { detail: id + "\n" + body }));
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

  var EXTERNAL = /^(https?:\/\/|mailto:)/i;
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
