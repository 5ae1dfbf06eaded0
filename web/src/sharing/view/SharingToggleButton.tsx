import { LockIcon, UnlockIcon } from "../../ui/icons";

export function SharingToggleButton({
  enabled,
  onChange,
  disabled = false,
  ariaLabel,
}: {
  enabled: boolean;
  onChange(next: boolean): void;
  disabled?: boolean;
  ariaLabel: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={enabled}
      aria-label={ariaLabel}
      disabled={disabled}
      className={`switch lock-switch ${enabled ? "on" : ""}`}
      onClick={() => !disabled && onChange(!enabled)}
    >
      <span className="visually-hidden">Toggle access</span>
      <span className="switch-knob">{enabled ? <UnlockIcon /> : <LockIcon />}</span>
    </button>
  );
}
