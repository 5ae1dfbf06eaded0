// npm run revoke-sessions -- <e-mail>: ends every session of one account (a lost
// laptop, someone leaving), with the server's own settings (TESSEL_CONFIG, TESSEL_*).
import { loadSettings } from "../config/load.ts";
import { ConfigError } from "../config/settings.ts";
import { migrations } from "../migrations.ts";
import { migrate, openDatabase } from "../storage/database.ts";
import { findAccount } from "./store.ts";
import { endAllSessions } from "./users.ts";

function fail(message: string, status = 2): never {
  console.error(`revoke-sessions: ${message}`);
  process.exit(status);
}

const [email, ...rest] = process.argv.slice(2);
if (!email || rest.length > 0) fail("usage: npm run revoke-sessions -- <e-mail address>");

let database = "";
try {
  database = loadSettings([], process.env).database;
} catch (err) {
  if (err instanceof ConfigError) fail(err.message);
  throw err;
}
const db = await openDatabase(database);
let status = 0;
try {
  // The same schema steps the server applies at start (nothing when it ran before).
  await migrate(db, migrations);
  const account = await findAccount(db, email);
  if (account) {
    const ended = await endAllSessions(db, account.userId);
    console.log(`ended ${ended} session${ended === 1 ? "" : "s"} of ${account.email}`);
  } else {
    console.error(`revoke-sessions: no account has the address ${email}`);
    status = 1;
  }
} finally {
  await db.close();
}
process.exit(status);
