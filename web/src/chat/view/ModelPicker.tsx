import { CHAT_MODELS, modelLabel } from "../model/models";
import { Icon } from "./Icon";
import { MenuButton } from "./MenuButton";

export function ModelPicker({
  selectedModel,
  onModelChange,
  disabled = false,
}: {
  selectedModel: string;
  onModelChange: (id: string) => void;
  disabled?: boolean;
}) {
  return (
    <MenuButton
      className="chat-model-picker"
      disabled={disabled}
      label={
        <>
          <img className="chat-claude-mark" src="/images/claude-white.svg" alt="Claude" width={14} height={14} />
          <span>{modelLabel(selectedModel)}</span>
          <Icon name="chevronDown" size={12} />
        </>
      }
      items={CHAT_MODELS.map((m) => ({
        key: m.id,
        onSelect: () => onModelChange(m.id),
        content: (
          <>
            <span className="chat-menu-item-label">{m.label}</span>
            {m.id === selectedModel ? <Icon name="check" size={14} title="Selected" /> : null}
          </>
        ),
      }))}
    />
  );
}
