import "./chat.css";
import { type DragEvent, type FormEvent, type KeyboardEvent, useEffect, useLayoutEffect, useRef, useState } from "react";
import { type PendingAttachment, refusalNotice, screenFiles, toFileAttachments } from "../model/attachments";
import type { PermissionMode } from "../model/models";
import { notifyUser } from "../model/notify";
import type { FileAttachment } from "../model/types";
import { AttachmentPreview } from "./AttachmentPreview";
import { composerFocus } from "../model/composerFocus";
import { useChatSlots } from "./ChatSlots";
import { FolderButton } from "./FolderButton";
import { Icon } from "./Icon";
import { ModelPicker } from "./ModelPicker";
import { PermissionModePicker } from "./PermissionModePicker";

const MAX_FIELD_HEIGHT = 120;

export interface ChatInputProps {
  onSubmit: (text: string, attachments?: FileAttachment[]) => void;
  onCancel: () => void;
  isLoading?: boolean;
  disabled?: boolean;
  selectedModel: string;
  onModelChange: (id: string) => void;
  directory: string | null;
  onDirectoryChange: (path: string) => void;
  chatHasStarted: boolean;
  permissionMode: string;
  onPermissionModeChange: (id: PermissionMode) => void;
  /** The text the composer opens with. */
  initialText?: string;
}

export function ChatInput(props: ChatInputProps) {
  const { isLoading = false, disabled = false } = props;
  const { ConnectAgentButton } = useChatSlots();
  const [text, setText] = useState(props.initialText ?? "");
  const [pending, setPending] = useState<PendingAttachment[]>([]);
  const [dragDepth, setDragDepth] = useState(0);
  const [submitting, setSubmitting] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const pendingRef = useRef(pending);
  pendingRef.current = pending;

  // Object URLs live as long as their tile; whatever is left goes with the composer.
  useEffect(() => () => pendingRef.current.forEach((p) => URL.revokeObjectURL(p.preview)), []);

  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, MAX_FIELD_HEIGHT)}px`;
  }, [text]);

  const blocked = disabled || isLoading;
  const blockedRef = useRef(blocked);
  blockedRef.current = blocked;
  useEffect(() => {
    const take = () => {
      const el = field.current;
      if (!el || blockedRef.current) return false;
      el.focus();
      return document.activeElement === el;
    };
    return composerFocus.register(take);
  }, []);
  // A request made while the composer was busy is claimed once it is free again.
  useEffect(() => {
    if (!blocked && composerFocus.pending) composerFocus.request();
  }, [blocked]);

  async function submit(e?: FormEvent) {
    e?.preventDefault();
    if (text.trim() === "" || blocked || submitting) return;
    setSubmitting(true);
    const sent = text;
    const sentTiles = pending;
    let attachments: FileAttachment[];
    try {
      attachments = await toFileAttachments(sentTiles);
    } catch (err) {
      setSubmitting(false);
      // Nothing was sent: the text and the tiles stay for another try.
      console.error("[ChatInput] Failed to read attachment:", err);
      void notifyUser("Attachment Unreadable", `An attached file could not be read: ${err instanceof Error ? err.message : String(err)}`, "error");
      return;
    }
    setSubmitting(false);
    props.onSubmit(sent, attachments.length > 0 ? attachments : undefined);
    sentTiles.forEach((p) => URL.revokeObjectURL(p.preview));
    // Reading the files takes a while: what was typed or dropped meanwhile stays.
    setPending((list) => list.filter((p) => !sentTiles.includes(p)));
    setText((now) => (now.startsWith(sent) ? now.slice(sent.length) : now === sent ? "" : now));
  }

  function onKeyDown(e: KeyboardEvent<HTMLTextAreaElement>) {
    if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void submit();
    }
  }

  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes("Files");

  async function onDrop(e: DragEvent) {
    e.preventDefault();
    setDragDepth(0);
    const files = Array.from(e.dataTransfer?.files ?? []);
    if (files.length === 0) return;
    const { accepted, refused } = await screenFiles(files);
    if (accepted.length > 0) {
      const now = Date.now();
      setPending((list) => [
        ...list,
        ...accepted.map(({ file, mediaType }) => ({
          id: `${now}-${file.name}`,
          file,
          preview: URL.createObjectURL(file),
          type: mediaType === "application/pdf" ? ("pdf" as const) : ("image" as const),
          mediaType,
        })),
      ]);
    }
    const notice = refusalNotice(refused);
    if (notice) await notifyUser(notice.title, notice.message);
  }

  function remove(id: string) {
    setPending((list) => {
      const gone = list.find((p) => p.id === id);
      if (gone) URL.revokeObjectURL(gone.preview);
      return list.filter((p) => p.id !== id);
    });
  }

  const dragging = dragDepth > 0;
  return (
    <form
      className={`chat-input ${blocked ? "chat-input-blocked" : ""} ${dragging ? "chat-input-dragging" : ""}`}
      onSubmit={submit}
      onDragEnter={(e) => {
        if (!hasFiles(e)) return;
        e.preventDefault();
        setDragDepth((d) => d + 1);
      }}
      onDragOver={(e) => {
        if (hasFiles(e)) e.preventDefault();
      }}
      onDragLeave={() => setDragDepth((d) => Math.max(0, d - 1))}
      onDrop={onDrop}
    >
      {dragging ? (
        <div className="chat-drop-overlay">
          <Icon name="upload" size={22} />
          <span>Drop Files Here</span>
        </div>
      ) : null}
      <AttachmentPreview files={pending.map((p) => ({ id: p.id, name: p.file.name, preview: p.preview, type: p.type }))} onRemove={remove} editable />
      <textarea
        ref={field}
        className="chat-input-field"
        rows={1}
        value={text}
        disabled={blocked}
        aria-label="Message"
        placeholder={dragging ? "" : "Ask something about this document..."}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <div className="chat-input-bar">
        <div className="chat-input-bar-left">
          <ModelPicker selectedModel={props.selectedModel} onModelChange={props.onModelChange} disabled={blocked} />
          <PermissionModePicker selectedMode={props.permissionMode} onModeChange={props.onPermissionModeChange} disabled={blocked} />
          {!props.chatHasStarted ? <FolderButton directory={props.directory} onDirectoryChange={props.onDirectoryChange} disabled={blocked} /> : null}
          <ConnectAgentButton />
        </div>
        {isLoading ? (
          <button type="button" className="chat-input-action chat-input-cancel" title="Cancel" aria-label="Cancel" onClick={props.onCancel}>
            <Icon name="cancel" size={16} />
          </button>
        ) : (
          <button type="submit" className="chat-input-action" title="Send" aria-label="Send" disabled={disabled || text.trim() === "" || submitting}>
            <Icon name="send" size={16} />
          </button>
        )}
      </div>
    </form>
  );
}
