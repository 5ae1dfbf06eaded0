// Password hashing with argon2id (the OWASP baseline: 19 MiB, 2 passes, 1 lane). The
// encoded form carries its own salt and parameters, so stronger settings later still
// verify the hashes made before.
import { randomBytes } from "node:crypto";
import { argon2id, argon2Verify } from "hash-wasm";

const PARAMS = { parallelism: 1, iterations: 2, memorySize: 19456, hashLength: 32 } as const;

export const MIN_PASSWORD_LENGTH = 10;
// Long enough for any pass phrase, short enough that hashing it cannot be used to stall us.
export const MAX_PASSWORD_LENGTH = 1024;

export async function hashPassword(password: string): Promise<string> {
  return argon2id({ ...PARAMS, password, salt: randomBytes(16), outputType: "encoded" });
}

export async function verifyPassword(password: string, encoded: string): Promise<boolean> {
  if (!encoded.startsWith("$argon2id$")) return false;
  try {
    return await argon2Verify({ password, hash: encoded });
  } catch {
    return false;
  }
}

// Made once: an unknown address costs as much time as a known one, so the answer's
// timing does not tell which addresses have accounts.
let dummy: Promise<string> | null = null;
export async function spendVerifyTime(password: string): Promise<void> {
  dummy ??= hashPassword(randomBytes(16).toString("hex"));
  await verifyPassword(password, await dummy);
}

/** Why a new password is refused, or null. */
export function passwordProblem(password: string): string | null {
  if (password.length < MIN_PASSWORD_LENGTH) return `The password must have at least ${MIN_PASSWORD_LENGTH} characters.`;
  if (password.length > MAX_PASSWORD_LENGTH) return `The password must have at most ${MAX_PASSWORD_LENGTH} characters.`;
  return null;
}

