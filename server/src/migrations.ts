// Every area's schema steps, applied at start (see storage/database.ts migrate).
import { ACCOUNT_MIGRATIONS } from "./accounts/store.ts";
import { authMigrations } from "./auth/sessions.ts";
import { documentMigrations } from "./routes/documentsStore.ts";
import { imageMigrations } from "./routes/images.ts";
import { logMigrations } from "./routes/log.ts";
import { searchMigrations } from "./routes/searchSql.ts";
import type { Migration } from "./storage/database.ts";
import { yjsMigrations } from "./yjsStore.ts";

export const migrations: readonly Migration[] = [
  ...authMigrations,
  ...ACCOUNT_MIGRATIONS,
  ...documentMigrations,
  ...imageMigrations,
  ...logMigrations,
  ...searchMigrations,
  ...yjsMigrations,
];
