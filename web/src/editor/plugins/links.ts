// Links in a document come from anywhere (pasted pages, other people, the agent):
// they never navigate the window, and leave for the system browser only when
// they are plain web or mail addresses.
import { Plugin } from "prosemirror-state";
import { docSchema } from "../../document";
import { showToast } from "../toast";

export const OPENABLE_SCHEMES = ["http:", "https:", "mailto:"];
export const LINK_REFUSED = "This link was not opened: only http, https and mailto links can be opened.";

export function isOpenableLink(href: string): boolean {
  try {
    return OPENABLE_SCHEMES.includes(new URL(href).protocol);
  } catch {
    return false;
  }
}

/**
 * Follows a link the user pressed: out to the system browser when it is a web or
 * mail address, otherwise only a note. Every view drawing document links uses this.
 */
export function followLink(href: string, open: (url: string) => Promise<void> | void, notify: (message: string) => void = showToast): void {
  if (!isOpenableLink(href)) {
    notify(LINK_REFUSED);
    return;
  }
  Promise.resolve(open(href)).catch((error: unknown) => console.error("[Editor] opening link failed", error));
}

export function linkPlugin(open: (url: string) => Promise<void> | void, notify: (message: string) => void = showToast): Plugin {
  return new Plugin({
    props: {
      handleClick(view, pos, event) {
        const $pos = view.state.doc.resolve(pos);
        const link = docSchema.marks.link.isInSet($pos.marks()) ?? docSchema.marks.link.isInSet($pos.nodeAfter?.marks ?? []);
        const href = link?.attrs.href as string | undefined;
        if (!href) return false;
        event.preventDefault();
        followLink(href, open, notify);
        return true;
      },
      handleDOMEvents: {
        click(_view, event) {
          // WebKit would follow an anchor in a read-only view.
          if ((event.target as Element | null)?.closest?.("a")) event.preventDefault();
          return false;
        },
      },
    },
  });
}
