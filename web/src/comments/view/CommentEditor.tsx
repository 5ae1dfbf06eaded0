import type { Node as PMNode } from "prosemirror-model";
import { keymap } from "prosemirror-keymap";
import { EditorState, Selection } from "prosemirror-state";
import { EditorView, type NodeView } from "prosemirror-view";
import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from "react";
import { commentSchema } from "../../document";
import { ruledImage } from "../../images/imageDom";
import { baseKeymapPlugin, editorKeymap } from "../../editor/keymap";
import { openCommentLink } from "./CommentEditorReadOnly";

export interface CommentEditorHandle {
  getBody(): PMNode;
  setBody(body: PMNode): void;
}

interface CommentEditorProps {
  initialBody?: PMNode;
  editable: boolean;
  /** Mod-Enter: the Post or Save button. */
  onSubmit?: () => void;
  /** Whether the body holds non-blank text, after every change. */
  onTextChange?: (hasText: boolean) => void;
  /** The body after every change (kept as a draft by the thread). */
  onChange?: (body: PMNode) => void;
  onFocus?: () => void;
  placeholder?: string;
  className?: string;
}

function stateFor(body: PMNode | undefined, submit: () => boolean): EditorState {
  const doc = body ?? commentSchema.topNodeType.create(null, commentSchema.nodes.paragraph.create());
  return EditorState.create({
    schema: commentSchema,
    doc: doc.childCount === 0 ? commentSchema.topNodeType.create(null, commentSchema.nodes.paragraph.create()) : doc,
    plugins: [keymap({ "Mod-Enter": submit }), editorKeymap({ hasUndo: false }), baseKeymapPlugin()],
  });
}

/** Comment images follow the read-only body's rule; the wrapper keeps the view's DOM its own when a click loads one. */
function commentImageView(node: PMNode): NodeView {
  const dom = document.createElement("div");
  dom.className = "comment-image";
  dom.appendChild(ruledImage(node, { writer: "agent" }));
  return {
    dom,
    update: (next) => next.eq(node),
    stopEvent: (event) => (event.target as Element | null)?.closest?.(".image-load-button") != null,
    ignoreMutation: () => true,
  };
}

const hasText = (doc: PMNode) => doc.textContent.trim() !== "";

/** A small editor on the comment schema; no undo, since it edits no shared history. */
export const CommentEditor = forwardRef<CommentEditorHandle, CommentEditorProps>(function CommentEditor(props, ref) {
  const mountRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const [empty, setEmpty] = useState(() => !props.initialBody || !hasText(props.initialBody));

  const changed = (doc: PMNode) => {
    const text = hasText(doc);
    setEmpty(doc.content.size <= 2);
    latest.current.onTextChange?.(text);
    latest.current.onChange?.(doc);
  };

  useEffect(() => {
    const submit = () => {
      latest.current.onSubmit?.();
      return true;
    };
    const view = new EditorView(mountRef.current!, {
      state: stateFor(latest.current.initialBody, submit),
      editable: () => latest.current.editable,
      attributes: { "role": "textbox", "aria-multiline": "true", "spellcheck": "true", "class": "comment-editor-input" },
      nodeViews: { image: commentImageView },
      dispatchTransaction(tr) {
        view.updateState(view.state.apply(tr));
        if (tr.docChanged) changed(view.state.doc);
      },
      handleDOMEvents: {
        focus: () => {
          latest.current.onFocus?.();
          return false;
        },
      },
    });
    viewRef.current = view;
    return () => {
      view.destroy();
      viewRef.current = null;
    };
  }, []);

  useEffect(() => {
    const view = viewRef.current;
    if (!view) return;
    view.setProps({});
    view.dom.setAttribute("aria-label", props.editable ? "Edit comment" : "Comment content");
    view.dom.setAttribute("aria-readonly", String(!props.editable));
    if (props.editable) {
      view.dispatch(view.state.tr.setSelection(Selection.atEnd(view.state.doc)));
      view.focus();
    }
  }, [props.editable]);

  useImperativeHandle(ref, () => ({
    getBody: () => viewRef.current?.state.doc ?? commentSchema.topNodeType.create(),
    setBody(body: PMNode) {
      const view = viewRef.current;
      if (!view) return;
      const submit = () => {
        latest.current.onSubmit?.();
        return true;
      };
      view.updateState(stateFor(body, submit));
      changed(view.state.doc);
    },
  }));

  return (
    <div className={`comment-editor ${props.editable ? "is-editable" : ""} ${props.className ?? ""}`} onClick={props.editable ? undefined : openCommentLink}>
      <div ref={mountRef} />
      {empty && props.editable && props.placeholder && (
        <span className="comment-placeholder" aria-hidden="true">
          {props.placeholder}
        </span>
      )}
    </div>
  );
});
