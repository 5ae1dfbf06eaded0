// Start-up baseline for the benchmark: the smallest GTK 4 + WebKitGTK program that
// shows the same built interface, read from disk through a custom scheme, with no
// asset table, bridge, menu or commands. It reports DOMContentLoaded like the app.
//
// usage: baseline_webview <dist folder>
#include <webkit/webkit.h>

#include <iostream>
#include <string>

#include "platform/gtk/shell_impl.h"

// Set once in main before the application runs, and read by the scheme handler on every request.
static std::string g_root;

static void serve_from_disk(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  GFile* file = g_file_new_for_path((g_root + path).c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, nullptr, &error);
  if (!stream) {
    // The request does not take the error, so it is freed here.
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(file);
    return;
  }
  // Only these four suffixes get a specific type; anything else, such as .svg or .png, is sent as
  // octet-stream.
  const char* type = g_str_has_suffix(path.c_str(), ".html")   ? "text/html"
                     : g_str_has_suffix(path.c_str(), ".js")   ? "text/javascript"
                     : g_str_has_suffix(path.c_str(), ".css")  ? "text/css"
                     : g_str_has_suffix(path.c_str(), ".wasm") ? "application/wasm"
                                                               : "application/octet-stream";
  // A length of -1 leaves the size unknown, so WebKit reads the stream to its end.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), -1);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These unrefs drop only this function's references once the request has its response.
  g_object_unref(response);
  g_object_unref(stream);
  g_object_unref(file);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: baseline_webview <dist folder>\n";
    return 2;
  }
  g_root = argv[1];
  // NON_UNIQUE lets the baseline start even while another instance is running.
  GtkApplication* app = gtk_application_new("app.tesseldocs.baseline", G_APPLICATION_NON_UNIQUE);
  // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK.
  g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer) {
                     WebKitWebContext* ctx = webkit_web_context_new();
                     webkit_web_context_register_uri_scheme(ctx, "app", serve_from_disk, nullptr, nullptr);
                     WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
                     webkit_security_manager_register_uri_scheme_as_secure(sm, "app");
                     webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "app");
                     WebKitUserContentManager* ucm = webkit_user_content_manager_new();
                     // Installed on the content manager before the view is created from it.
                     tessel::gtk::install_dom_ready_report(ucm);
                     auto* view = WEBKIT_WEB_VIEW(
                         g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm, nullptr));
                     GtkWidget* win = gtk_application_window_new(a);
                     gtk_window_set_default_size(GTK_WINDOW(win), 1200, 800);
                     gtk_window_set_child(GTK_WINDOW(win), GTK_WIDGET(view));
                     webkit_web_view_load_uri(view, "app://localhost/index.html");
                     gtk_window_present(GTK_WINDOW(win));
                   }),
                   nullptr);
  // Only the program name is passed on, so GApplication never sees the dist-folder argument as a
  // file to open.
  char* gtk_argv[] = {argv[0], nullptr};
  return g_application_run(G_APPLICATION(app), 1, gtk_argv);
}
