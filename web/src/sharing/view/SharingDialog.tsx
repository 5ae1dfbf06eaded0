import { type FormEvent, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import "./sharing.css";
import { writeClipboardText } from "../../platform/clipboard";
import { getApiUrl, serviceRequest } from "../../service";
import { createDocumentClient } from "../../service/documentClient";
import { Dialog } from "../../ui/Dialog";
import { LinkIcon } from "../../ui/icons";
import { InvitedUserRow } from "./InvitedUserRow";
import {
  type Access,
  type InvitedUser,
  type SharedDocument,
  documentWebLink,
  emailOf,
  invitedFromAnswer,
  isAlreadyInvited,
  isValidEmail,
  succeeded,
} from "../model/sharingRules";
import { createLinkAccessModel } from "../model/linkAccessModel";
import { SharingToggleButton } from "./SharingToggleButton";

type Client = ReturnType<typeof createDocumentClient>;

const defaultClient = createDocumentClient(serviceRequest);

function linksOf(record: { viewAccess: string; editAccess: string } | null) {
  return { view: !!record && record.viewAccess !== "private", edit: !!record && record.editAccess !== "private" };
}

interface Props {
  shared: SharedDocument;
  isOpen: boolean;
  close(): void;
  /** For tests; the running interface talks to the service. */
  client?: Client;
}

export function SharingDialog({ shared: { publicID, record, updateMetadata }, isOpen, close, client = defaultClient }: Props) {
  const [users, setUsers] = useState<InvitedUser[] | null>(null);
  const [loadError, setLoadError] = useState(false);
  const [email, setEmail] = useState("");
  const [access, setAccess] = useState<Access>("view");
  const [inviting, setInviting] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [copyState, setCopyState] = useState<"idle" | "copied" | "failed">("idle");
  // The record is read through a ref so the model is made once per document, not per record.
  const recordRef = useRef(record);
  recordRef.current = record;
  const update = useRef(updateMetadata);
  update.current = updateMetadata;
  const linkModel = useMemo(
    () =>
      createLinkAccessModel(
        linksOf(recordRef.current),
        async (body) => succeeded(await client.updateDocument(publicID, body).catch(() => null)),
        (body) => update.current(body),
      ),
    [publicID, client],
  );
  const links = useSyncExternalStore(linkModel.subscribe, linkModel.getSnapshot);
  const copyTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const isAdmin = record?.permissions.includes("document::admin") ?? false;

  useEffect(() => linkModel.reset(linksOf(record)), [record, linkModel]);

  useEffect(() => {
    if (!isOpen) return;
    let live = true;
    setLoadError(false);
    client.getDocumentAccess(publicID).then(
      (answer) => {
        if (!live) return;
        if (answer.status === 200 && Array.isArray(answer.data?.users)) setUsers(invitedFromAnswer(answer.data.users));
        else setLoadError(true);
      },
      () => live && setLoadError(true),
    );
    return () => {
      live = false;
    };
  }, [isOpen, publicID, client]);

  useEffect(() => () => clearTimeout(copyTimer.current), []);

  const copyLink = async () => {
    try {
      await writeClipboardText(documentWebLink(publicID, getApiUrl()));
      setCopyState("copied");
    } catch {
      setCopyState("failed");
    }
    clearTimeout(copyTimer.current);
    copyTimer.current = setTimeout(() => setCopyState("idle"), 2000);
  };

  const changeLink = (which: "view" | "edit", on: boolean) => linkModel.press(which, on);

  const invite = async (e: FormEvent) => {
    e.preventDefault();
    setMessage(null);
    const address = email.trim();
    if (!isValidEmail(address)) return setMessage("Please enter a valid email address.");
    if (users && isAlreadyInvited(users, address)) return setMessage("This user has already been invited.");
    setInviting(true);
    const answer = await client.grantDocumentAccess(publicID, [address], access).catch(() => null);
    setInviting(false);
    if (!succeeded(answer)) return setMessage("Failed to invite user. Please try again.");
    setUsers((list) => [...(list ?? []), { user: address, access }]);
    setEmail("");
  };

  const changeUser = async (user: InvitedUser, choice: Access | "remove") => {
    const address = emailOf(user);
    setMessage(null);
    if (choice === "remove") {
      const answer = await client.revokeDocumentAccess(publicID, [address]).catch(() => null);
      if (succeeded(answer)) setUsers((list) => (list ?? []).filter((u) => emailOf(u) !== address));
      else setMessage(`Failed to remove ${address}. They still have access.`);
      return;
    }
    const answer = await client.grantDocumentAccess(publicID, [address], choice).catch(() => null);
    if (succeeded(answer)) setUsers((list) => (list ?? []).map((u) => (emailOf(u) === address ? { ...u, access: choice } : u)));
    else setMessage(`Failed to change access for ${address}.`);
  };

  const title = record?.title?.trim() || "Untitled";
  return (
    <Dialog isOpen={isOpen} onClose={close} title={`Share "${title}"`} className="sharing-dialog">
      <p className="dialog-subtitle">Control who can view and edit this document.</p>
      {!record || (users === null && !loadError) ? (
        <div className="spinner" role="status" aria-label="Loading" />
      ) : (
        <>
          <section className="sharing-section">
            <div className="sharing-row">
              <h3>Link access</h3>
              <button type="button" className="button" onClick={copyLink}>
                <LinkIcon /> {copyState === "copied" ? "Copied!" : copyState === "failed" ? "Failed to copy" : "Copy link"}
              </button>
            </div>
            <div className="sharing-row">
              <span>
                <strong>View</strong> {links.view ? "Anyone with the link can view" : "Only users with a role on this file can view"}
              </span>
              <SharingToggleButton enabled={links.view} disabled={!isAdmin} ariaLabel="View" onChange={(on) => changeLink("view", on)} />
            </div>
            <div className="sharing-row">
              <span>
                <strong>Edit</strong> {links.edit ? "Anyone with the link can edit" : "Only users with a role on this file can edit"}
              </span>
              <SharingToggleButton enabled={links.edit} disabled={!isAdmin} ariaLabel="Edit" onChange={(on) => changeLink("edit", on)} />
            </div>
          </section>
          <section className="sharing-section">
            <h3>Invite people</h3>
            <form className="invite-form" onSubmit={invite}>
              <input
                type="email"
                placeholder="name@example.com"
                value={email}
                disabled={!isAdmin}
                onChange={(e) => setEmail(e.target.value)}
                aria-label="Email address"
              />
              <select value={access} disabled={!isAdmin} onChange={(e) => setAccess(e.target.value as Access)} aria-label="Access">
                <option value="view">view</option>
                <option value="edit">edit</option>
              </select>
              <button type="submit" className="button primary" disabled={!isAdmin || inviting}>
                {inviting ? "Inviting..." : "Invite"}
              </button>
            </form>
            {loadError && (
              <p className="dialog-error" role="alert">
                Failed to load sharing settings. Please try again.
              </p>
            )}
            {message && (
              <p className="dialog-error" role="alert">
                {message}
              </p>
            )}
            <ul className="invited-list">
              {(users ?? []).map((u) => (
                <InvitedUserRow key={emailOf(u)} user={u} disabled={!isAdmin} onChange={(choice) => void changeUser(u, choice)} />
              ))}
            </ul>
          </section>
        </>
      )}
      <div className="dialog-actions">
        <button type="button" className="button" onClick={close}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
