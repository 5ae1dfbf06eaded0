// Chat panel in the real web view: frame times while a 20,000-word answer streams
// at 200 chunks per second, the time to open a thread of 500 messages, and frame
// times while the panel's width is dragged. Run by hand:
//   node web/bench/chatPanelWebview.bench.mjs
// Needs the built app (TESSEL_APP_BINARY or build/shell/app/tessel-docs) and e2e's packages.
import { launchBenchApp } from "./benchApp.mjs";

const { app, driver, js, jsAsync, click, waitFor, remove } = await launchBenchApp("chat");
const until = (fn, message, timeout = 20000) => waitFor(fn, { message, timeout });

// In the page: frame intervals from requestAnimationFrame while `work` runs.
const FRAME_PROBE = `
  window.__frames = (work) => new Promise((done) => {
    const gaps = []; let last = performance.now(); let running = true;
    const tick = (t) => { gaps.push(t - last); last = t; if (running) requestAnimationFrame(tick); };
    requestAnimationFrame((t) => { last = t; requestAnimationFrame(tick); });
    Promise.resolve(work()).then((extra) => { running = false; done({ gaps, extra }); });
  });`;

function stats(gaps) {
  const s = [...gaps].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { frames: s.length, p50: +q(0.5).toFixed(1), p95: +q(0.95).toFixed(1), max: +s.at(-1).toFixed(1) };
}

try {
  await driver.get("app://localhost/");
  await until(() => click('button[aria-label="Create new document"]'), "new document");
  await until(async () => (await driver.getCurrentUrl()).includes("/doc/"), "document page");
  await until(() => js(`return !!document.querySelector(".ProseMirror")`), "editor");
  await until(() => click('button[title="Open chat panel"]'), "chat toggle");
  await until(() => js(`return !!document.querySelector(".chat-input-field")`), "composer");
  await js(
    `const f = document.querySelector(".chat-input-field");
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(f, "hi");
     f.dispatchEvent(new Event("input", { bubbles: true }));`,
  );
  await until(() => click('button[title="Send"]:not([disabled])'), "send");
  // The fake closes its first reply at once, without text.
  await until(() => js(`return !!document.querySelector('button[title="Send"]') && document.querySelectorAll(".chat-row-user").length === 1`), "first reply");
  await js(FRAME_PROBE);

  // 1. Streaming: 20,000 words in chunks of 5 words, one chunk every 5 ms, through the shell's event path.
  const streaming = await jsAsync(`
    const done = arguments[0];
    const words = [];
    for (let i = 0; i < 20000; i++) words.push(i % 97 === 0 ? "**bold" + i + "**" : "word" + (i % 1000));
    const chunks = [];
    for (let i = 0; i < words.length; i += 5) {
      let text = words.slice(i, i + 5).join(" ") + " ";
      if ((i / 5) % 40 === 39) text += "\\n\\n";
      if ((i / 5) % 400 === 399) text += "## Section " + i + "\\n\\n- one\\n- two\\n\\n";
      chunks.push(text);
    }
    const emit = (chunk, doneFlag) => window.__TESSEL__.emit("chat-stream-chunk", { session_id: "session-1", chunk, done: doneFlag });
    window.__frames(() => new Promise((finish) => {
      let i = 0; const started = performance.now();
      const timer = setInterval(() => {
        emit(chunks[i++], false);
        if (i === chunks.length) {
          clearInterval(timer);
          const waitShown = () => {
            const shown = document.querySelector(".chat-thread-messages").textContent.includes("word" + ((words.length - 1) % 1000));
            if (shown) finish({ chunks: chunks.length, seconds: (performance.now() - started) / 1000 });
            else setTimeout(waitShown, 20);
          };
          waitShown();
        }
      }, 5);
    })).then((r) => { emit("", true); done(r); });`);
  const s1 = stats(streaming.gaps);
  console.log(
    `streaming 20,000 words at 200 chunks/s: ${streaming.extra.chunks} chunks in ${streaming.extra.seconds.toFixed(1)} s; frame p50 ${s1.p50} ms, p95 ${s1.p95} ms, max ${s1.max} ms over ${s1.frames} frames (goal p95 <= 16 ms)`,
  );

  // 2. Open a stored thread of 500 messages from the list.
  const docId = (await driver.getCurrentUrl()).split("/doc/")[1].split(/[?#]/)[0];
  await js(
    `const [doc] = arguments;
     const messages = [];
     for (let i = 0; i < 500; i++) {
       if (i % 10 === 9) messages.push({ id: "t" + i, role: "assistant", type: "tool_use", toolName: "mcp__tessel-document__insert_line", toolUseId: "t" + i, toolInput: { line: i, markup: "Line " + i } });
       else if (i % 2 === 0) messages.push({ id: "u" + i, role: "user", content: "Question number " + i + " about the document?" });
       else messages.push({ id: "a" + i, role: "assistant", content: "## Answer " + i + "\\n\\nSome **bold** text, a list:\\n\\n- first point\\n- second point with \`code\`\\n\\nAnd a closing paragraph of moderate length to read." });
     }
     localStorage.setItem("tessel-chat-messages:bench-500", JSON.stringify(messages));
     const threads = JSON.parse(localStorage.getItem("tessel-chat-threads:" + doc) || "[]");
     threads.push({ sessionId: "bench-500", title: "Five hundred messages", directory: null, lastMessageTime: Date.now() + 1000, createdAt: Date.now() });
     localStorage.setItem("tessel-chat-threads:" + doc, JSON.stringify(threads));`,
    docId,
  );
  await until(() => click('button[title="Close"]'), "close thread");
  await until(
    () => js(`return Array.from(document.querySelectorAll(".chat-thread-item-title")).some((e) => e.textContent === "Five hundred messages")`),
    "list",
  );
  const openMs = await jsAsync(`
    const done = arguments[0];
    const row = Array.from(document.querySelectorAll(".chat-thread-item")).find((e) => e.textContent.includes("Five hundred messages"));
    const t0 = performance.now();
    row.click();
    const check = () => {
      // Shown when its latest message is drawn (older ones follow as the reader scrolls up).
      const rows = document.querySelectorAll(".chat-thread-messages .chat-row");
      if (rows.length > 0 && rows[rows.length - 1].textContent.includes("Line 499")) requestAnimationFrame(() => done({ ms: performance.now() - t0, rows: rows.length }));
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);`);
  console.log(`open a thread of 500 messages: ${openMs.ms.toFixed(0)} ms until its latest messages are painted (${openMs.rows} rows drawn; goal <= 300 ms)`);

  // 3. Drag the panel's width for 2 seconds, one move per frame.
  const resize = await jsAsync(`
    const done = arguments[0];
    const handle = document.querySelector(".chat-panel-resize");
    const r = handle.getBoundingClientRect();
    const x0 = r.left + 2;
    handle.dispatchEvent(new MouseEvent("mousedown", { clientX: x0, bubbles: true }));
    window.__frames(() => new Promise((finish) => {
      const start = performance.now();
      const step = (t) => {
        const dx = Math.sin((t - start) / 300) * 200;
        document.dispatchEvent(new MouseEvent("mousemove", { clientX: x0 + dx, bubbles: true }));
        if (t - start < 2000) requestAnimationFrame(step); else finish();
      };
      requestAnimationFrame(step);
    })).then((r) => { document.dispatchEvent(new MouseEvent("mouseup", { bubbles: true })); done(r); });`);
  const s3 = stats(resize.gaps);
  console.log(`drag the panel width for 2 s: frame p50 ${s3.p50} ms, p95 ${s3.p95} ms, max ${s3.max} ms over ${s3.frames} frames (goal p95 <= 16 ms)`);

  // Reference: an idle second of frames on the same page, for what this display gives at best.
  const idle = await jsAsync(`const done = arguments[0]; window.__frames(() => new Promise((r) => setTimeout(r, 1000))).then(done);`);
  const s0 = stats(idle.gaps);
  console.log(`idle page for reference: frame p50 ${s0.p50} ms, p95 ${s0.p95} ms over ${s0.frames} frames`);
} finally {
  await app.quit();
  remove();
}
