// The cloud server's address as the user types it. The shell checks it again before it
// keeps it (the text ends up in its content policy); the same rules here give the
// answer while typing, in the same words.

type AddressCheck = { ok: true; url: string } | { ok: false; message: string };

const HOST_LABEL = /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/i;
const IPV6 = /^\[[0-9a-f:.]+\]$/i;
const SEGMENT = /^[A-Za-z0-9._~-]+$/;

/** The address in the shell's one spelling, or the message to show. Surrounding spaces are forgiven. */
export function checkServerAddress(input: string): AddressCheck {
  const text = input.trim();
  const no = (message: string): AddressCheck => ({ ok: false, message });
  if (!text) return no("Enter the server's address.");
  if (text.length > 2000) return no("That address is too long.");
  if (/[^\x21-\x7e]/.test(text)) return no("The address must not contain spaces or special characters.");
  const scheme = /^https:\/\//i.test(text) ? "https" : /^http:\/\//i.test(text) ? "http" : null;
  if (!scheme) return no("Enter an address starting with https:// or http://.");
  const rest = text.slice(scheme.length + 3);
  if (/[?#]/.test(rest)) return no("The address must not contain a query (?) or a fragment (#).");
  const slash = rest.indexOf("/");
  const authority = slash < 0 ? rest : rest.slice(0, slash);
  const path = slash < 0 ? "" : rest.slice(slash);
  if (authority.includes("@")) return no("The address must not contain a user name or password.");

  let host = authority;
  let port: string | null = null;
  const colon = authority.lastIndexOf(":");
  if (colon >= 0 && !authority.slice(colon).includes("]")) {
    host = authority.slice(0, colon);
    port = authority.slice(colon + 1);
  }
  const hostOk = host.startsWith("[") ? host.length >= 4 && IPV6.test(host) : host.split(".").every((l) => HOST_LABEL.test(l));
  if (!hostOk) return no("The address has no valid host name.");
  let portText = "";
  if (port !== null) {
    const value = /^\d{1,5}$/.test(port) ? Number(port) : 0;
    if (value < 1 || value > 65535) return no("The port must be a number from 1 to 65535.");
    const defaultPort = (scheme === "http" && value === 80) || (scheme === "https" && value === 443);
    if (!defaultPort) portText = `:${value}`;
  }
  let cleanPath = "";
  if (path.length > 1) {
    const segments = path.slice(1).replace(/\/$/, "").split("/");
    if (!segments.every((s) => SEGMENT.test(s) && s !== "." && s !== "..")) {
      return no("The address's path may hold only plain folder names.");
    }
    cleanPath = segments.map((s) => `/${s}`).join("");
  }
  return { ok: true, url: `${scheme}://${host.toLowerCase()}${portText}${cleanPath}` };
}
