#include "platform/gtk/secret_service_keyring.h"

#include <libsecret/secret.h>

namespace tessel::gtk {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      "app.tesseldocs.desktop.Secret",
      SECRET_SCHEMA_NONE,
      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &s;
}

// With no Secret Service on the bus (no session bus at all, or nobody owning the
// name) libsecret fails with a D-Bus error; the user is then offered the file.
Error keyring_error(GError* e) {
  std::string text = std::string(kNoKeyringText) + ": " + (e && e->message ? e->message : "unknown error");
  if (e) g_error_free(e);
  return fail(text);
}

}  // namespace

Result<std::optional<std::string>> SecretServiceKeyring::load(const std::string& account) {
  GError* e = nullptr;
  gchar* pw = secret_password_lookup_sync(schema(), nullptr, &e, "account", account.c_str(), nullptr);
  if (e) return keyring_error(e);
  if (!pw) return std::optional<std::string>{};
  std::string out(pw);
  secret_password_free(pw);
  return std::optional<std::string>{std::move(out)};
}

Result<void> SecretServiceKeyring::store(const std::string& account, const std::string& label,
                                         const std::string& secret) {
  GError* e = nullptr;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                           &e, "account", account.c_str(), nullptr);
  if (e || !ok) return keyring_error(e);
  return {};
}

Result<void> SecretServiceKeyring::erase(const std::string& account) {
  GError* e = nullptr;
  secret_password_clear_sync(schema(), nullptr, &e, "account", account.c_str(), nullptr);
  if (e) return keyring_error(e);
  return {};
}

}  // namespace tessel::gtk
