/*
 * Supplies the GTK implementations behind the platform-neutral factory: make_shell builds a
 * GtkShell from its three inputs, and make_keyring builds a libsecret-backed keyring.
 */
#include "platform/shell_factory.h"

#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/secret_service_keyring.h"

namespace tessel {

std::unique_ptr<Shell> make_shell(ShellConfig config, LaunchOptions options, assets::AssetTable assets) {
  return std::make_unique<gtk::GtkShell>(std::move(config), std::move(options), assets);
}

std::unique_ptr<Keyring> make_keyring() { return std::make_unique<gtk::SecretServiceKeyring>(); }

}  // namespace tessel
