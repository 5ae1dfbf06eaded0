import { Dialog } from "../../ui/Dialog";

/** A question with a cancel and a confirm button (the comments warning, the shared-move question). */
export function ConfirmDialog({
  isOpen,
  title,
  text,
  confirmLabel,
  onCancel,
  onConfirm,
}: {
  isOpen: boolean;
  title: string;
  text: string;
  confirmLabel: string;
  onCancel(): void;
  onConfirm(): void;
}) {
  return (
    <Dialog isOpen={isOpen} onClose={onCancel} title={title}>
      <p className="dialog-text">{text}</p>
      <div className="dialog-actions">
        <button type="button" className="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="button primary" onClick={onConfirm}>
          {confirmLabel}
        </button>
      </div>
    </Dialog>
  );
}
