import { mkdirSync, statSync } from "node:fs";
import path from "node:path";
import { invalidParams } from "../rpc/errors";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const isUuid = (value: string) => UUID.test(value);

/**
 * The agent's working folder: the user's folder when one was chosen, otherwise an empty private folder
 * named after the session. Claude Code keeps a conversation under its working folder and resumes it only
 * from there, so the private folder must come out the same for the same session every time.
 */
export function workingFolder(userFolder: string | null, sessionId: string, workspacesRoot: string): string {
  // The id reaches Claude Code, which finds the conversation to take up by it, and may become part of a
  // path: only our own UUIDs may, never arbitrary text from the request, with or without a folder.
  if (!isUuid(sessionId)) throw invalidParams(`"${sessionId}" is not a valid session id`);
  if (userFolder !== null && userFolder !== "") {
    if (!path.isAbsolute(userFolder)) throw invalidParams(`The folder "${userFolder}" is not an absolute path. Choose the folder again.`);
    let isDir = false;
    try {
      isDir = statSync(userFolder).isDirectory();
    } catch {
      isDir = false;
    }
    if (!isDir) throw invalidParams(`The folder "${userFolder}" does not exist or is not a folder. Choose another folder.`);
    return userFolder;
  }
  const dir = path.join(workspacesRoot, sessionId.toLowerCase());
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  return dir;
}
