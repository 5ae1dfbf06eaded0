import { chooseDirectory, directoryLabel } from "../model/directory";
import { Icon } from "./Icon";

export function FolderButton({
  directory,
  onDirectoryChange,
  disabled = false,
}: {
  directory: string | null;
  onDirectoryChange: (path: string) => void;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      className={`chat-folder-button ${directory ? "chat-folder-set" : ""}`}
      title={directory || "Select directory"}
      aria-label={directory || "Select directory"}
      disabled={disabled}
      onClick={async () => {
        const picked = await chooseDirectory();
        if (picked) onDirectoryChange(picked);
      }}
    >
      <Icon name="folder" size={14} />
      {directory ? <span className="chat-folder-name">{directoryLabel(directory)}</span> : null}
    </button>
  );
}
