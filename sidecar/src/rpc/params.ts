import { invalidParams } from "./errors";

// Readers for request parameters. The shell always writes every listed member, using null for "not given".
export type Params = Record<string, unknown>;

export function asParams(method: string, value: unknown): Params {
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    throw invalidParams(`Invalid params for ${method}: expected an object`);
  }
  return value as Params;
}

export function requiredString(p: Params, method: string, name: string): string {
  const v = p[name];
  if (typeof v !== "string") throw invalidParams(`Invalid params for ${method}: "${name}" must be a string`);
  return v;
}

export function optionalString(p: Params, method: string, name: string): string | null {
  const v = p[name];
  if (v === undefined || v === null) return null;
  if (typeof v !== "string") throw invalidParams(`Invalid params for ${method}: "${name}" must be a string or null`);
  return v;
}

export function optionalArray(p: Params, method: string, name: string): unknown[] | null {
  const v = p[name];
  if (v === undefined || v === null) return null;
  if (!Array.isArray(v)) throw invalidParams(`Invalid params for ${method}: "${name}" must be an array or null`);
  return v;
}
