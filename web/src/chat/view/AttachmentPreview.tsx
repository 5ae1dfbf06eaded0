import type { AttachmentPreviewItem } from "../model/attachments";
import { Icon } from "./Icon";

export function AttachmentPreview({
  files,
  onRemove,
  onDownload,
  editable = false,
}: {
  files: AttachmentPreviewItem[];
  onRemove?: (id: string) => void;
  onDownload?: (item: AttachmentPreviewItem) => void;
  editable?: boolean;
}) {
  if (files.length === 0) return null;
  return (
    <div className="chat-attachments">
      {files.map((item) => (
        <div key={item.id} className="chat-attachment" title={item.name} data-testid="attachment-tile">
          {item.type === "image" ? (
            <img className="chat-attachment-image" src={item.preview} alt={item.name} draggable={false} />
          ) : (
            <div className="chat-attachment-pdf">
              <Icon name="file" size={22} />
            </div>
          )}
          <span className="chat-attachment-name">{item.name}</span>
          {editable && onRemove ? (
            <button type="button" className="chat-attachment-action" title="Remove file" aria-label="Remove file" onClick={() => onRemove(item.id)}>
              <Icon name="close" size={11} />
            </button>
          ) : !editable && onDownload ? (
            <button type="button" className="chat-attachment-action" title="Download file" aria-label="Download file" onClick={() => onDownload(item)}>
              <Icon name="download" size={11} />
            </button>
          ) : null}
        </div>
      ))}
    </div>
  );
}
