// Tints what the agent just wrote, whichever road the edit took (a transaction
// in this view, or an update arriving through the binding), then fades it.
import { Plugin, PluginKey, type EditorState, type Transaction } from "prosemirror-state";
import { Decoration, DecorationSet } from "prosemirror-view";
import { AGENT_TRANSACTION_META } from "../../agent";
import { randomUuid } from "../../document";
import { pageIsDark } from "../../platform/page";
import { publicIdToColor } from "../userColor";
import { AGENT_USER_META } from "./remoteChange";

export interface AgentHighlight {
  id: string;
  from: number;
  to: number;
  timestamp: number;
  color: string;
  tick: number;
}

export const HIGHLIGHT_LIFETIME_MS = 8000;
const TICK_META = "mcp-highlight-tick";
export const agentHighlightKey = new PluginKey<AgentHighlight[]>("mcp-highlight");

const DARK = "rgba(180, 83, 9, 0.5)";
const LIGHT = "rgba(253, 230, 138, 0.5)";

/** The ranges a transaction inserted, in its final document, sorted and merged. */
export function insertedRanges(tr: Transaction): { from: number; to: number }[] {
  const ranges: { from: number; to: number }[] = [];
  tr.steps.forEach((_, i) => {
    const map = tr.mapping.maps[i];
    const later = tr.mapping.slice(i + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      if (newEnd <= newStart) return;
      const from = later.map(newStart, 1);
      const to = later.map(newEnd, -1);
      if (to > from) ranges.push({ from, to });
    });
  });
  ranges.sort((a, b) => a.from - b.from);
  const merged: { from: number; to: number }[] = [];
  for (const r of ranges) {
    const last = merged[merged.length - 1];
    if (last && r.from <= last.to) last.to = Math.max(last.to, r.to);
    else merged.push({ ...r });
  }
  return merged;
}

/**
 * The ranges a transaction changed, in its final document: what it inserted,
 * and the point where it only removed.
 */
function changedRanges(tr: Transaction): { from: number; to: number }[] {
  const ranges: { from: number; to: number }[] = [];
  tr.steps.forEach((_, i) => {
    const later = tr.mapping.slice(i + 1);
    tr.mapping.maps[i].forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      ranges.push({ from: later.map(newStart, -1), to: later.map(newEnd, 1) });
    });
  });
  return ranges;
}

/** The highlights no change fell inside; a change merely beside one leaves it. */
function untouched(list: AgentHighlight[], ranges: { from: number; to: number }[]): AgentHighlight[] {
  if (ranges.length === 0) return list;
  const touched = (h: AgentHighlight, r: { from: number; to: number }) => (r.from === r.to ? r.from > h.from && r.from < h.to : r.from < h.to && r.to > h.from);
  const out = list.filter((h) => !ranges.some((r) => touched(h, r)));
  return out.length === list.length ? list : out;
}

export interface AgentHighlightOptions {
  /** Public id of the user the agent works for in this window (view-mode edits). */
  currentUserPublicId?: () => string | null;
  isDarkMode?: () => boolean;
  now?: () => number;
}

export function agentHighlightPlugin(options: AgentHighlightOptions = {}): Plugin<AgentHighlight[]> {
  const now = options.now ?? (() => Date.now());
  const dark = options.isDarkMode ?? pageIsDark;
  return new Plugin<AgentHighlight[]>({
    key: agentHighlightKey,
    state: {
      init: () => [],
      apply(tr, prev) {
        const t = now();
        let list = prev;
        if (tr.docChanged) {
          list = prev.map((h) => ({ ...h, from: tr.mapping.map(h.from, 1), to: tr.mapping.map(h.to, -1) })).filter((h) => h.to > h.from);
          // Once someone else edits inside the agent's words, the tint no
          // longer says who wrote them; and mapping would stretch it over
          // text put back in their place (a rejected change's old words, a
          // restored checkpoint, which the binding narrows to the differing
          // characters). So a tint ends where anyone but the agent edits in it.
          if (list.length > 0 && !tr.getMeta(AGENT_TRANSACTION_META)) list = untouched(list, changedRanges(tr));
        }
        list = list.filter((h) => t - h.timestamp < HIGHLIGHT_LIFETIME_MS);
        if (tr.getMeta(TICK_META)) list = list.map((h) => (h.tick === 0 ? { ...h, tick: 1 } : h));
        if (tr.docChanged && tr.getMeta(AGENT_TRANSACTION_META)) {
          const userId = (tr.getMeta(AGENT_USER_META) as string | null | undefined) ?? options.currentUserPublicId?.() ?? null;
          const color = userId ? publicIdToColor(userId) : dark() ? DARK : LIGHT;
          for (const r of insertedRanges(tr)) list = [...list, { id: randomUuid(), ...r, timestamp: t, color, tick: 0 }];
        }
        return list === prev ? prev : list;
      },
    },
    props: {
      decorations(state: EditorState) {
        const list = agentHighlightKey.getState(state);
        if (!list || list.length === 0) return null;
        return DecorationSet.create(
          state.doc,
          list.map((h) => {
            const classes = ["mcp-highlight", `tick-${h.tick}`];
            const attrs: Record<string, string> = {};
            // The shell's content policy drops style attributes: the two tints of an
            // agent without a user are classes too.
            if (h.color.startsWith("uc-")) classes.push(h.color);
            else if (h.color === DARK || h.color === LIGHT) classes.push(h.color === DARK ? "mcp-highlight-dark" : "mcp-highlight-light");
            else attrs.style = `background-color: ${h.color}`;
            if (h.tick > 0) classes.push("mcp-highlight-fading");
            return Decoration.inline(h.from, h.to, { ...attrs, class: classes.join(" ") }, { id: h.id });
          }),
        );
      },
    },
    view() {
      let tickTimer: ReturnType<typeof setTimeout> | null = null;
      let expiryTimer: ReturnType<typeof setTimeout> | null = null;
      return {
        update(view) {
          const list = agentHighlightKey.getState(view.state) ?? [];
          if (!tickTimer && list.some((h) => h.tick === 0)) {
            tickTimer = setTimeout(() => {
              tickTimer = null;
              if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta(TICK_META, true).setMeta("addToHistory", false));
            }, 10);
          }
          if (expiryTimer) clearTimeout(expiryTimer);
          expiryTimer = null;
          if (list.length > 0) {
            const next = Math.min(...list.map((h) => h.timestamp)) + HIGHLIGHT_LIFETIME_MS - now();
            expiryTimer = setTimeout(
              () => {
                expiryTimer = null;
                if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta("addToHistory", false));
              },
              Math.max(0, next) + 5,
            );
          }
        },
        destroy() {
          if (tickTimer) clearTimeout(tickTimer);
          if (expiryTimer) clearTimeout(expiryTimer);
        },
      };
    },
  });
}
