import type { Space } from "../../storage/currentSpace";
import { Dialog } from "../../ui/Dialog";
import { CloudIcon, LaptopIcon } from "../../ui/icons";

const ENTRIES: { space: Space; name: string; text: string; icon: () => JSX.Element }[] = [
  {
    space: "local",
    name: "Local Space",
    text: "Your documents are stored only on this device. They won't sync to other devices or be backed up to the cloud. Great for privacy-sensitive work or offline use.",
    icon: LaptopIcon,
  },
  {
    space: "cloud",
    name: "Cloud Space",
    text: "Your documents are stored in the cloud and sync across all your devices. Requires signing in to your account.",
    icon: CloudIcon,
  },
];

export function SpaceInfoDialog({ isOpen, close, currentSpace }: { isOpen: boolean; close(): void; currentSpace: Space }) {
  return (
    <Dialog isOpen={isOpen} onClose={close} title="About Spaces" className="space-info">
      {ENTRIES.map(({ space, name, text, icon: Icon }) => (
        <div key={space} className={`space-info-entry ${space === currentSpace ? "current" : ""}`}>
          <span className="space-info-icon">
            <Icon />
          </span>
          <div>
            <h3>
              {name} {space === currentSpace && <span className="badge">Current</span>}
            </h3>
            <p>{text}</p>
          </div>
        </div>
      ))}
      <div className="dialog-actions">
        <button type="button" className="button primary" onClick={close}>
          Got it
        </button>
      </div>
    </Dialog>
  );
}
