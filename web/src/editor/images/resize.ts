// Shrinks wide pictures before they are stored. The bitmap is decoded with the
// file's own orientation applied, so a portrait photo stays upright.
export const MAX_IMAGE_WIDTH = 1200;
export const ACCEPTED_TYPES = ["image/jpeg", "image/jpg", "image/webp", "image/png"];

export const FILE_READ_ERROR = "Error reading file.";

/** The file's bytes could not be read at all (gone, unreadable): told apart from a bad picture. */
export class FileReadError extends Error {
  constructor() {
    super(FILE_READ_ERROR);
  }
}

export async function imageSize(file: Blob): Promise<{ width: number; height: number }> {
  let bytes: Blob;
  try {
    bytes = new Blob([await file.arrayBuffer()], { type: file.type });
  } catch {
    throw new FileReadError();
  }
  try {
    const bitmap = await createImageBitmap(bytes, { imageOrientation: "from-image" });
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size;
  } catch {
    throw new Error("Error loading image. Please try a different file.");
  }
}

export async function resizeForUpload(file: Blob, type: string): Promise<Blob> {
  if (!ACCEPTED_TYPES.includes(type)) throw new Error(`Unsupported image type: ${type}`);
  const bitmap = await createImageBitmap(file, { imageOrientation: "from-image" });
  try {
    if (bitmap.width <= MAX_IMAGE_WIDTH) return file;
    const width = MAX_IMAGE_WIDTH;
    const height = Math.max(1, Math.round((bitmap.height * width) / bitmap.width));
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("Error loading image. Please try a different file.");
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = "high";
    ctx.drawImage(bitmap, 0, 0, width, height);
    const outType = type === "image/jpg" ? "image/jpeg" : type;
    return await new Promise<Blob>((resolve, reject) =>
      canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("Error loading image. Please try a different file."))), outType, 0.92),
    );
  } finally {
    bitmap.close();
  }
}
