// npm start -- [--port N] [--db FILE] [--allow-origin ORIGIN]... [--dev-routes]
// TESSEL_FANOUT_URL="postgres://..." or "redis://..." joins the other instances sharing
// the storage (from the environment: the address may hold a password).
import { parseArgs } from "node:util";
import { startService } from "./service.ts";

function fail(message: string): never {
  console.error(`server: ${message}`);
  process.exit(2);
}

const { values } = parseArgs({
  options: {
    port: { type: "string", default: "0" },
    db: { type: "string", default: ":memory:" },
    "allow-origin": { type: "string", multiple: true, default: [] },
    "dev-routes": { type: "boolean", default: false },
  },
  strict: true,
});

const port = Number(values.port);
if (!/^\d+$/.test(values.port!) || port > 65535) fail(`--port must be a number from 0 to 65535, got "${values.port}"`);

try {
  const service = await startService({
    port,
    dbPath: values.db,
    extraOrigins: values["allow-origin"],
    devRoutes: values["dev-routes"],
    fanout: process.env.TESSEL_FANOUT_URL || "local",
  });
  // Scripts read this line to learn the port when it was chosen by the system.
  console.log(`server listening on ${service.url}`);
  const stop = () => void service.close().then(() => process.exit(0));
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
} catch (err) {
  fail(`could not start: ${(err as Error).message}`);
}
