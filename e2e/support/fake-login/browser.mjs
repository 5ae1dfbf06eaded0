#!/usr/bin/env node
// The "browser" of the sign-in test: records the address it was given and, unless told to wait for a cancel,
// answers the program's callback as the user finishing the sign-in would.
import { appendFileSync, readFileSync } from "node:fs";
const [address] = process.argv.slice(2);
appendFileSync(process.env.FAKE_BROWSER_LOG, address + "\n");
if (readFileSync(process.env.FAKE_BROWSER_MODE_FILE, "utf8").trim() === "answer") {
  const u = new URL(address);
  const cb = new URL(u.searchParams.get("redirect_uri"));
  cb.searchParams.set("code", "good-code");
  cb.searchParams.set("state", u.searchParams.get("state"));
  await fetch(cb);
}
