// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { rememberPageSlot } from "./pageSlotMemory";

afterEach(() => {
  document.body.innerHTML = "";
});

function page() {
  document.body.innerHTML = `
    <button id="tab">tab</button>
    <div id="slot">
      <div id="column" style="overflow: auto"><div id="text" tabindex="0">text</div></div>
      <div id="chat" style="overflow: auto"><textarea id="composer"></textarea></div>
    </div>`;
  const $ = (id: string) => document.getElementById(id)!;
  let shown = true;
  const memory = rememberPageSlot($("slot"), () => shown);
  const scroll = (id: string, top: number) => {
    $(id).scrollTop = top;
    $(id).dispatchEvent(new Event("scroll"));
  };
  return { $, memory, scroll, hide: () => (shown = false), show: () => (shown = true) };
}

describe("a kept page's scroll offsets and focus", () => {
  it("come back as the reader left them, ignoring what the hidden page reported", () => {
    const p = page();
    p.scroll("column", 1200);
    p.scroll("chat", 300);
    p.$("composer").focus();
    p.hide();
    p.$("tab").focus();
    // Hidden, the containers lose their offsets and say so.
    p.scroll("column", 0);
    p.$("chat").scrollTop = 0;
    p.show();
    const focused: HTMLElement[] = [];
    p.memory.restore((el) => focused.push(el));
    expect(p.$("column").scrollTop).toBe(1200);
    expect(p.$("chat").scrollTop).toBe(300);
    expect(focused).toEqual([p.$("composer")]);
  });

  it("give no focus back when the page never held it, nor to an element gone since", () => {
    const p = page();
    const focused: HTMLElement[] = [];
    p.memory.restore((el) => focused.push(el));
    expect(focused).toEqual([]);
    p.$("text").focus();
    p.$("text").remove();
    p.memory.restore((el) => focused.push(el));
    expect(focused).toEqual([]);
  });

  it("stop listening once destroyed", () => {
    const p = page();
    p.memory.destroy();
    p.scroll("column", 500);
    p.$("column").scrollTop = 0;
    p.memory.restore(() => {});
    expect(p.$("column").scrollTop).toBe(0);
  });
});
