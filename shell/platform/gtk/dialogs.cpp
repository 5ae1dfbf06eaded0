// Native dialogs. GTK 4.8 has no GtkFileDialog/GtkAlertDialog (they arrived in 4.10),
// so files go through GtkFileChooserNative and messages through GtkMessageDialog.
#include "platform/gtk/shell_impl.h"

// Silences deprecation warnings for the chooser and message-dialog calls below, until the matching
// end macro at the bottom of the file.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tessel::gtk {

namespace {

// Heap-allocated per dialog and passed to the response handler as user data; the handler replies
// and deletes it. multiple says whether the answer is an array.
struct ChooserCall {
  CommandReply reply;
  bool multiple;
};

// Each filter matches by file-name suffix only, and the local reference is dropped once the filter
// is added.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_suffix(filter, ext.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }
}

// A file without a local path gives JSON null instead of a string.
Json file_path(GFile* file) {
  char* p = g_file_get_path(file);
  Json out = p ? Json(p) : Json(nullptr);
  g_free(p);
  return out;
}

// A cancelled or closed dialog answers null. With multiple selection an accepted dialog answers an
// array, whose entries may be null, and otherwise it answers one path or null. The handler replies
// once, then frees the call and drops the dialog reference.
void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* call = static_cast<ChooserCall*>(data);
  Json result(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (call->multiple) {
      result = Json::array();
      GListModel* files = gtk_file_chooser_get_files(chooser);
      // g_list_model_get_item returns a new reference, hence the unref for each item.
      for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
        auto* f = G_FILE(g_list_model_get_item(files, i));
        result.push_back(file_path(f));
        g_object_unref(f);
      }
      g_object_unref(files);
    } else if (GFile* f = gtk_file_chooser_get_file(chooser)) {
      result = file_path(f);
      g_object_unref(f);
    }
  }
  call->reply(std::move(result));
  delete call;
  g_object_unref(dialog);
}

// The user's Downloads folder: the XDG setting, else ~/Downloads when it exists, else home.
GFile* downloads_folder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return g_file_new_for_path(dir);
  char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  GFile* folder = g_file_new_for_path(g_file_test(fallback, G_FILE_TEST_IS_DIR) ? fallback : g_get_home_dir());
  g_free(fallback);
  return folder;
}

// Choosing a directory overrides the requested action, and multiple selection is enabled only for
// opening, so save and folder dialogs always answer a single value.
void run_chooser(GtkShell::Impl& s, GtkFileChooserAction action, const FileDialogOptions& options, CommandReply reply) {
  const bool multiple = options.multiple;
  if (options.directory) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title.c_str(), s.window, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple && action == GTK_FILE_CHOOSER_ACTION_OPEN);
  add_filters(chooser, options.filters);
  const std::string& default_path = options.default_path;
  if (!default_path.empty()) {
    // For saving, default_path is split: its folder becomes the starting folder if it exists, and
    // its base name fills the name field, so /home/u/a.txt gives /home/u and a.txt.
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      GFile* full = g_file_new_for_path(default_path.c_str());
      // A bare file name is saved in Downloads; otherwise it would land in whatever
      // folder the process happened to start in.
      GFile* parent = g_path_is_absolute(default_path.c_str()) ? g_file_get_parent(full) : downloads_folder();
      if (parent && g_file_query_exists(parent, nullptr)) gtk_file_chooser_set_current_folder(chooser, parent, nullptr);
      if (parent) g_object_unref(parent);
      char* base = g_file_get_basename(full);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(base);
      g_object_unref(full);
    } else {
      // For opening, the whole of default_path is taken as the starting folder.
      GFile* folder = g_file_new_for_path(default_path.c_str());
      gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
      g_object_unref(folder);
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The reference from gtk_file_chooser_native_new is kept until the response handler unrefs it,
  // which is why nothing here releases it.
  auto* call = new ChooserCall{std::move(reply), multiple && action == GTK_FILE_CHOOSER_ACTION_OPEN};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void GtkDialogs::open_file(const FileDialogOptions& options, CommandReply reply) {
  run_chooser(s_, GTK_FILE_CHOOSER_ACTION_OPEN, options, std::move(reply));
}

void GtkDialogs::save_file(const FileDialogOptions& options, CommandReply reply) {
  run_chooser(s_, GTK_FILE_CHOOSER_ACTION_SAVE, options, std::move(reply));
}

// With a title, the title is the primary text and the message is the secondary text; without one,
// the message becomes the primary text. The only button, or closing the dialog, answers null.
void GtkDialogs::message(const MessageDialogOptions& options, CommandReply reply) {
  GtkMessageType type = options.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                        : options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                               : GTK_MESSAGE_INFO;
  const std::string& title = options.title;
  const std::string& text = options.message;
  GtkWidget* dialog = gtk_message_dialog_new(s_.window, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                             title.empty() ? text.c_str() : title.c_str());
  if (!title.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // The reply is boxed on the heap for the C callback, which answers once, frees the box and
  // destroys the dialog.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int, gpointer data) {
                     auto* r = static_cast<CommandReply*>(data);
                     (*r)(Json(nullptr));
                     delete r;
                     gtk_window_destroy(GTK_WINDOW(d));
                   }),
                   new CommandReply(std::move(reply)));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace tessel::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
