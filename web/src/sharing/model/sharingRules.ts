// The rules of the sharing dialog, apart from React.
import type { DocumentRecord, DocumentUpdate } from "../../records/types";
import type { AccessUser } from "../../service/documentClient";

export type Access = "view" | "edit";
type LinkAccess = "anyone_with_link" | "private";

/** The open document as the sharing views see it; whoever renders them supplies it. */
export interface SharedDocument {
  publicID: string;
  /** The record once loaded, null before. */
  record: DocumentRecord | null;
  /** Takes in link access the dialog already saved, so the page shows it without a reload. */
  updateMetadata(changes: Pick<DocumentUpdate, "viewAccess" | "editAccess">): void;
}

/** Sharing is offered once a cloud document has loaded, to a real signed-in account (not the stand-in user). */
export function canShare(state: { isLoading: boolean; isLocalDocument: boolean; isAuthenticated: boolean; isUsingStubUser: boolean }): boolean {
  return !state.isLoading && !state.isLocalDocument && state.isAuthenticated && !state.isUsingStubUser;
}

/** Where "Copy link" points: the document's page on the web application. */
export function documentWebLink(publicID: string, base: string): string {
  return `${base.replace(/\/+$/, "")}/doc/${encodeURIComponent(publicID)}`;
}

export interface InvitedUser {
  user: { email: string; firstName: string; lastName: string; profilePictureUrl: string } | string;
  access: Access;
}

// Anchored: the whole field must be one address, not merely contain something address-like.
const EMAIL = /^\S+@\S+\.\S+$/;

export function isValidEmail(text: string): boolean {
  return EMAIL.test(text.trim());
}

export function emailOf(u: InvitedUser): string {
  return typeof u.user === "string" ? u.user : u.user.email;
}

export function nameOf(u: InvitedUser): string {
  return typeof u.user === "string" ? u.user : `${u.user.firstName} ${u.user.lastName}`.trim();
}

export function isAlreadyInvited(list: InvitedUser[], email: string): boolean {
  const wanted = email.trim().toLowerCase();
  return list.some((u) => emailOf(u).toLowerCase() === wanted);
}

export function invitedFromAnswer(users: AccessUser[]): InvitedUser[] {
  return users.map((u) => ({
    user: u.firstName && u.lastName ? { email: u.email, firstName: u.firstName, lastName: u.lastName, profilePictureUrl: u.profilePictureUrl ?? "" } : u.email,
    access: u.accessType === "edit" ? "edit" : "view",
  }));
}

/** The two switches after one is pressed: edit implies view, no view implies no edit. */
export function nextLinkAccess(current: { view: boolean; edit: boolean }, which: "view" | "edit", on: boolean): { view: boolean; edit: boolean } {
  if (which === "edit") return { edit: on, view: on ? true : current.view };
  return { view: on, edit: on ? current.edit : false };
}

export function linkAccessUpdate(state: { view: boolean; edit: boolean }): { viewAccess: LinkAccess; editAccess: LinkAccess } {
  return {
    viewAccess: state.view ? "anyone_with_link" : "private",
    editAccess: state.edit ? "anyone_with_link" : "private",
  };
}

/** Only a success status is success; a failed network call is a failure too. */
export function succeeded(answer: { status: number } | null | undefined): boolean {
  return !!answer && answer.status >= 200 && answer.status < 300;
}
