#include "platform/gtk/secret_service_keyring.h"

#include <libsecret/secret.h>

namespace tessel::gtk {

namespace {

// Items name their account and, for a server's sign-in, the server. A lookup by
// account alone also finds the items of that account that name a server, so every
// secret that belongs to a server is always looked up with it.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "app.tesseldocs.desktop.Secret",
      SECRET_SCHEMA_NONE,
      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &s;
}

struct Attributes {
  explicit Attributes(const KeyringKey& key) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    // The table borrows the key's texts, which outlive it.
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(key.account.c_str()));
    if (!key.server.empty())
      g_hash_table_insert(table, const_cast<char*>("server"), const_cast<char*>(key.server.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* table;
};

// With no Secret Service on the bus (no session bus at all, or nobody owning the
// name) libsecret fails with a D-Bus error; the user is then offered the file.
Error keyring_error(GError* e) {
  std::string text = std::string(kNoKeyringText) + ": " + (e && e->message ? e->message : "unknown error");
  if (e) g_error_free(e);
  return fail(text);
}

}  // namespace

Result<std::optional<std::string>> SecretServiceKeyring::load(const KeyringKey& key) {
  Attributes attrs(key);
  GError* e = nullptr;
  gchar* pw = secret_password_lookupv_sync(schema(), attrs.table, nullptr, &e);
  if (e) return keyring_error(e);
  if (!pw) return std::optional<std::string>{};
  std::string out(pw);
  secret_password_free(pw);
  return std::optional<std::string>{std::move(out)};
}

Result<void> SecretServiceKeyring::store(const KeyringKey& key, const std::string& label, const std::string& secret) {
  Attributes attrs(key);
  GError* e = nullptr;
  gboolean ok = secret_password_storev_sync(schema(), attrs.table, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                            secret.c_str(), nullptr, &e);
  if (e || !ok) return keyring_error(e);
  return {};
}

Result<void> SecretServiceKeyring::erase(const KeyringKey& key) {
  Attributes attrs(key);
  GError* e = nullptr;
  secret_password_clearv_sync(schema(), attrs.table, nullptr, &e);
  if (e) return keyring_error(e);
  return {};
}

}  // namespace tessel::gtk
