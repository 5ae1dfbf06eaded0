// npm run revoke-sessions -- <e-mail>: ends every session of one account (a lost
// laptop, someone leaving), with the server's own settings (TESSEL_CONFIG, TESSEL_*).
import { loadSettings } from "../config/load.ts";
import { ConfigError } from "../config/settings.ts";
import { openDatabase as openSqlite } from "../db.ts";
import { migrate, openDatabase, sqlitePath } from "../storage/database.ts";
import { ACCOUNT_MIGRATIONS, findAccount } from "./store.ts";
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
const accounts = await openDatabase(database);
try {
  await migrate(accounts, ACCOUNT_MIGRATIONS);
  const account = await findAccount(accounts, email);
  if (!account) fail(`no account has the address ${email}`, 1);
  const db = openSqlite(sqlitePath(database));
  const ended = endAllSessions(db, account.userId);
  db.close();
  console.log(`ended ${ended} session${ended === 1 ? "" : "s"} of ${account.email}`);
} finally {
  await accounts.close();
}
