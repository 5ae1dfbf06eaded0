import "./documents.css";
import { useRef, useState } from "react";
import { useNavigate } from "react-router";
import { documentRecords } from "../../service";
import { documentPath } from "../../tabs/model/tabRules";
import { PlusIcon } from "../../ui/icons";

type Create = () => Promise<{ status: number; data: { publicID?: string } | null }>;
const defaultCreate: Create = () => documentRecords.forSpace().create();

export function NewButton({ style = "full", beforeOpen, create = defaultCreate }: { style?: "full" | "minimal"; beforeOpen?: () => void; create?: Create }) {
  const navigate = useNavigate();
  const [creating, setCreating] = useState(false);
  const busy = useRef(false);
  const onClick = async () => {
    if (busy.current) return;
    busy.current = true;
    setCreating(true);
    try {
      const answer = await create();
      if (answer.status === 200 && answer.data?.publicID) {
        beforeOpen?.();
        navigate(documentPath(answer.data.publicID));
      }
    } catch (error) {
      console.error("[NewButton] creating a document failed", error);
    } finally {
      busy.current = false;
      setCreating(false);
    }
  };
  return (
    <button
      type="button"
      className={`new-button new-button-${style}`}
      title="Create New Document"
      aria-label="Create new document"
      disabled={creating}
      onClick={onClick}
    >
      {creating ? (
        "..."
      ) : (
        <>
          <PlusIcon />
          {style === "full" && <span>New</span>}
        </>
      )}
    </button>
  );
}
