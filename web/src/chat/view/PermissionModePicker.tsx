import { PERMISSION_MODES, type PermissionMode, type PermissionModeInfo, permissionModeInfo } from "../model/models";
import { Icon, type IconName } from "./Icon";
import { MenuButton } from "./MenuButton";

const MODE_ICON: Record<PermissionMode, IconName> = { plan: "lock", write: "pencil", all: "zap" };

function modeBadge(mode: PermissionModeInfo) {
  return (
    <span className={`chat-mode chat-mode-${mode.tone}`}>
      <Icon name={MODE_ICON[mode.id]} size={13} />
      <span>{mode.label}</span>
    </span>
  );
}

export function PermissionModePicker({
  selectedMode,
  onModeChange,
  disabled = false,
}: {
  selectedMode: string;
  onModeChange: (id: PermissionMode) => void;
  disabled?: boolean;
}) {
  const current = permissionModeInfo(selectedMode);
  return (
    <MenuButton
      className={`chat-mode-picker chat-mode-${current.tone}`}
      disabled={disabled}
      title={current.description}
      label={
        <>
          {modeBadge(current)}
          <Icon name="chevronDown" size={12} />
        </>
      }
      items={PERMISSION_MODES.map((m) => ({
        key: m.id,
        onSelect: () => onModeChange(m.id),
        content: (
          <>
            {modeBadge(m)}
            <span className="chat-menu-item-spacer" />
            {m.id === current.id ? <Icon name="check" size={14} title="Selected" /> : null}
            <span className="chat-mode-info" title={m.description}>
              <Icon name="info" size={13} />
            </span>
          </>
        ),
      }))}
    />
  );
}
