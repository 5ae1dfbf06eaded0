import { Dialog } from "../../ui/Dialog";
import { ServerField } from "./ServerField";
import { useServerSetting } from "./useServerSetting";

/** The server setting from the space menu. */
export function ServerDialog({ isOpen, close }: { isOpen: boolean; close(): void }) {
  const [model, snap] = useServerSetting();
  if (!model) return null;
  return (
    <Dialog isOpen={isOpen} onClose={close} title="Cloud server" className="server-dialog">
      <p className="dialog-text">The cloud space keeps documents on this server. Point the app at your team's server to share with them.</p>
      <ServerField model={model} snap={snap} />
      <div className="dialog-actions">
        <button type="button" className="button" onClick={close}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
