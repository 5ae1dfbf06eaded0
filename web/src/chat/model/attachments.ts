import type { ChatMessageRecord, FileAttachment } from "./types";

/** An attachment as its thumbnail shows it, in the composer or in a sent message. */
export interface AttachmentPreviewItem {
  id: string;
  name: string;
  preview: string;
  type: "image" | "pdf";
}

// The agent accepts these and nothing else; its service refuses larger images, and
// a refused attachment would otherwise only surface as an error after sending.
const IMAGE_TYPES = ["image/jpeg", "image/png", "image/gif", "image/webp"] as const;
const PDF_TYPE = "application/pdf";
const MAX_IMAGE_BYTES = 5 * 1024 * 1024;
const MAX_PDF_BYTES = 32 * 1024 * 1024;
const SIZE_LIMIT_TEXT = "Images up to 5 MB, PDF up to 32 MB";
const SUPPORTED_FORMATS_TEXT = "Supported formats: Images (JPEG, PNG, GIF, WebP) and PDF";

type AcceptedType = (typeof IMAGE_TYPES)[number] | typeof PDF_TYPE;

export interface PendingAttachment {
  id: string;
  file: File;
  preview: string;
  type: "image" | "pdf";
  mediaType: AcceptedType;
}

const EXTENSION_TYPES: Record<string, AcceptedType> = {
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  png: "image/png",
  gif: "image/gif",
  webp: "image/webp",
  pdf: PDF_TYPE,
};

/** The type a file claims: its MIME type, or (dropped files sometimes carry none) its extension. */
function claimedType(file: { name: string; type: string }): string {
  if (file.type) return file.type.toLowerCase();
  const ext = /\.([^./]+)$/.exec(file.name)?.[1]?.toLowerCase() ?? "";
  return EXTENSION_TYPES[ext] ?? "";
}

/** The type the file's first bytes show, or null for anything the agent would refuse. */
function sniffType(head: Uint8Array): AcceptedType | null {
  const starts = (...sig: number[]) => sig.every((b, i) => head[i] === b);
  if (starts(0xff, 0xd8, 0xff)) return "image/jpeg";
  if (starts(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return "image/png";
  if (starts(0x47, 0x49, 0x46, 0x38)) return "image/gif";
  if (starts(0x52, 0x49, 0x46, 0x46) && head[8] === 0x57 && head[9] === 0x45 && head[10] === 0x42 && head[11] === 0x50) return "image/webp";
  if (starts(0x25, 0x50, 0x44, 0x46, 0x2d)) return PDF_TYPE;
  return null;
}

type Refusal = "type" | "empty" | "size";

interface Screened {
  accepted: { file: File; mediaType: AcceptedType }[];
  refused: { name: string; reason: Refusal }[];
}

function readHead(file: File): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error(`Could not read ${file.name}`));
    reader.readAsArrayBuffer(file.slice(0, 16));
  });
}

/** Splits dropped files into those the agent takes and those refused, with the reason. */
export async function screenFiles(files: File[]): Promise<Screened> {
  const out: Screened = { accepted: [], refused: [] };
  for (const file of files) {
    const claimed = claimedType(file);
    if (claimed !== PDF_TYPE && !(IMAGE_TYPES as readonly string[]).includes(claimed)) {
      out.refused.push({ name: file.name, reason: "type" });
      continue;
    }
    if (file.size === 0) {
      out.refused.push({ name: file.name, reason: "empty" });
      continue;
    }
    let sniffed: AcceptedType | null = null;
    try {
      sniffed = sniffType(await readHead(file));
    } catch {
      sniffed = null;
    }
    // A file whose bytes are not what its name says would only be refused by the agent later.
    if (!sniffed || (sniffed === PDF_TYPE) !== (claimed === PDF_TYPE)) {
      out.refused.push({ name: file.name, reason: "type" });
      continue;
    }
    const limit = sniffed === PDF_TYPE ? MAX_PDF_BYTES : MAX_IMAGE_BYTES;
    if (file.size > limit) {
      out.refused.push({ name: file.name, reason: "size" });
      continue;
    }
    out.accepted.push({ file, mediaType: sniffed });
  }
  return out;
}

/** The message box for refused files, or null when every file was taken. */
export function refusalNotice(refused: Screened["refused"]): { title: string; message: string } | null {
  if (refused.length === 0) return null;
  const names = (r: Refusal) =>
    refused
      .filter((f) => f.reason === r)
      .map((f) => f.name)
      .join(", ");
  const parts: string[] = [];
  if (names("type")) parts.push(`The following files are not supported: ${names("type")}`);
  if (names("empty")) parts.push(`The following files are empty: ${names("empty")}`);
  if (names("size")) parts.push(`The following files are too large: ${names("size")}`);
  const onlyType = refused.every((f) => f.reason === "type");
  const footer = onlyType ? SUPPORTED_FORMATS_TEXT : `${SUPPORTED_FORMATS_TEXT}. ${SIZE_LIMIT_TEXT}.`;
  return { title: onlyType ? "Unsupported File Types" : "Files Not Attached", message: `${parts.join("\n")}\n\n${footer}` };
}

function readFileBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? "");
      const comma = url.indexOf(",");
      resolve(comma >= 0 ? url.slice(comma + 1) : "");
    };
    reader.onerror = () => reject(reader.error ?? new Error(`Could not read ${"name" in file ? (file as File).name : "file"}`));
    reader.readAsDataURL(file);
  });
}

export async function toFileAttachments(pending: PendingAttachment[]): Promise<FileAttachment[]> {
  const out: FileAttachment[] = [];
  for (const p of pending) out.push({ media_type: p.mediaType, data: await readFileBase64(p.file) });
  return out;
}

export function messageAttachmentItems(message: ChatMessageRecord): AttachmentPreviewItem[] {
  return (message.attachments ?? []).map((a, i) => {
    // Bytes not yet read back from the browser database show as an empty tile.
    const data = "data" in a && typeof a.data === "string" ? a.data : "";
    const subtype = a.media_type.includes("/") ? a.media_type.slice(a.media_type.indexOf("/") + 1) : a.media_type;
    return {
      id: `${message.id}-attachment-${i}`,
      name: `attachment-${i + 1}.${subtype}`,
      preview: `data:${a.media_type};base64,${data}`,
      type: a.media_type === PDF_TYPE ? "pdf" : "image",
    };
  });
}

export function saveDialogFilter(item: AttachmentPreviewItem): { name: string; extensions: string[] } {
  const dot = item.name.lastIndexOf(".");
  const ext = dot >= 0 && dot < item.name.length - 1 ? item.name.slice(dot + 1) : "*";
  return { name: item.type === "pdf" ? "PDF Files" : "Image Files", extensions: [ext] };
}

/** The Base64 text of a data URL, without its prefix. */
export function dataUrlBase64(url: string): string {
  const comma = url.indexOf(",");
  return comma >= 0 ? url.slice(comma + 1) : "";
}
