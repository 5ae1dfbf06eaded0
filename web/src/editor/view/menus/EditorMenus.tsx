import type { EditorView } from "prosemirror-view";
import type * as Y from "yjs";
import { AutoCompleteComboBox } from "./AutoCompleteComboBox";
import { EmojiInlineSuggestions } from "./EmojiInlineSuggestions";
import { NodeTypeMenu } from "./NodeTypeMenu";
import { SelectionTooltip } from "./SelectionTooltip";

/** The floating helpers of an editable editor. */
export function EditorMenus({ view, host, ydoc, userPublicId }: { view: EditorView; host: HTMLElement | null; ydoc: Y.Doc; userPublicId: string | null }) {
  return (
    <>
      <AutoCompleteComboBox view={view} host={host} />
      <EmojiInlineSuggestions view={view} host={host} />
      <SelectionTooltip view={view} host={host} ydoc={ydoc} userPublicId={userPublicId} />
      <NodeTypeMenu view={view} column={host} />
    </>
  );
}
