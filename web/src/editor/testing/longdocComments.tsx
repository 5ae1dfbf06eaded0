// The comments layer of the page (behaviour and panel) around a benchmark
// editor, as the document page draws it: the panel measures the threads'
// anchors in the editor while keys are typed.
import type { Plugin } from "prosemirror-state";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type * as Y from "yjs";
import { CommentsLayer } from "../../comments/view/CommentsLayer";
import { UserProfileProvider } from "../../comments/view/UserProfileProvider";

export interface MountedComments {
  /** The page's plugins with the comments' behaviour last: hand them to the editor state. */
  plugins: Plugin[];
  /** Where the editor view goes (the panel is drawn beside it). */
  mount: HTMLElement;
  unmount(): void;
}

export async function mountCommentsLayer(host: HTMLElement, ydoc: Y.Doc): Promise<MountedComments> {
  const container = host.appendChild(document.createElement("div"));
  const failures: string[] = [];
  const root = createRoot(container, { onUncaughtError: (e) => void failures.push(String((e as Error)?.stack ?? e)) });
  let plugins: Plugin[] = [];
  let mount: HTMLElement | null = null;
  flushSync(() =>
    root.render(
      <UserProfileProvider useStubData>
        <CommentsLayer ydoc={ydoc} canEdit userPublicId="bench" isLocal>
          {(p) => {
            plugins = p;
            return <div ref={(el) => void (el && (mount = el))} />;
          }}
        </CommentsLayer>
      </UserProfileProvider>,
    ),
  );
  // With two copies of React in the page (a before/after run), the first render may come a task later.
  for (let waited = 0; !mount && waited < 2000; waited += 10) await new Promise((r) => setTimeout(r, 10));
  if (!mount) throw new Error(`the comments layer drew no editor mount ${failures.join("; ")}`);
  return { plugins, mount, unmount: () => root.unmount() };
}
