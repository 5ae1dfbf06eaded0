#include <cstdlib>
#include <iostream>

#include "core/assets/asset_server.h"
#include "core/bridge/bridge_message.h"
#include "core/bridge/event_script.h"
#include "core/bridge/navigation.h"
#include "core/bridge/page_script.h"
#include "core/platform/acceleration.h"
#include "core/platform/private_folder.h"
#include "core/platform/service_address.h"
#include "platform/gtk/gl_renderer.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/shell_impl.h"

namespace tessel::gtk {

namespace {

std::string opener_program() {
  const char* env = std::getenv("TESSEL_OPENER");
  return (env && *env) ? env : "xdg-open";
}

// Decided once, before GTK starts (turning acceleration off also keeps GTK off OpenGL).
const AccelerationChoice& acceleration() {
  static const AccelerationChoice choice =
      choose_acceleration(std::getenv("TESSEL_HARDWARE_ACCELERATION"), has_render_node(), query_gl_renderer);
  return choice;
}

std::vector<std::filesystem::path> user_write_folders() {
  std::vector<std::filesystem::path> out;
  for (auto dir : {G_USER_DIRECTORY_DOWNLOAD, G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DESKTOP}) {
    if (const char* p = g_get_user_special_dir(dir)) out.emplace_back(p);
  }
  out.emplace_back(g_get_home_dir());
  return out;
}

// Serves the content origin from the asset table (decompressed on every request).
void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<GtkShell::Impl*>(data);
  std::string path = content_path_of(webkit_uri_scheme_request_get_uri(request));
  auto result = assets::serve(s->assets, path, [](const std::string& line) { std::cerr << line << std::endl; });
  if (!result) {
    GError* err = g_error_new_literal(g_quark_from_static_string("tessel-assets"), 404, result.error().c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto* body = new std::string(std::move(result->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, result->mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // Without explicit headers fetch() in the page sees no Content-Type, and
  // WebAssembly.instantiateStreaming refuses a module that is not application/wasm.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", result->mime_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(g_bytes_get_size(bytes)).c_str());
  std::string policy = s->content_policy.header_for(result->mime_type, *body);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* s = static_cast<GtkShell::Impl*>(data);
  // The relay script posts {origin, body}: both strings, or the message is refused.
  std::string origin, body;
  bool well_formed = jsc_value_is_object(value);
  for (auto [key, out] : {std::pair{"origin", &origin}, std::pair{"body", &body}}) {
    if (!well_formed) break;
    JSCValue* member = jsc_value_object_get_property(value, key);
    well_formed = jsc_value_is_string(member);
    if (well_formed) {
      char* text = jsc_value_to_string(member);
      *out = text ? text : "";
      g_free(text);
    }
    g_object_unref(member);
  }
  webkit_script_message_reply_ref(reply);
  // Keep the page's JS context: the answer must be a value of that context.
  JSCContext* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  PendingReply pending{reply, ctx};
  if (!well_formed) {
    send_reply(pending, fail("malformed bridge message: expected the relay's {origin, body}"));
    return TRUE;
  }
  s->handle_message(origin, body, pending);
  return TRUE;
}

// Every navigation of every frame, and every request for a new window, passes here.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* s = static_cast<GtkShell::Impl*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw ? raw : "";
  NavigationAction what = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                              ? decide_new_window(uri)
                              : decide_navigation(s->bridge->policy(), uri);
  if (what == NavigationAction::Allow) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (what == NavigationAction::OpenExternally) {
    // The launcher waits for its program; the window must not.
    s->pool.post([s, uri] {
      if (auto r = s->launcher.open(uri); !r) std::cerr << "could not open " << uri << ": " << r.error() << std::endl;
    });
  } else {
    std::cerr << "navigation refused: " << uri.substr(0, 200) << std::endl;
  }
  return TRUE;
}

}  // namespace

void send_reply(PendingReply pending, const Result<Json>& result) {
  std::string text = reply_envelope(result);
  JSCValue* v = jsc_value_new_string(pending.ctx, text.c_str());
  webkit_script_message_reply_return_value(pending.reply, v);
  g_object_unref(v);
  g_object_unref(pending.ctx);
  webkit_script_message_reply_unref(pending.reply);
}

namespace {

void on_press(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
  auto* s = static_cast<GtkShell::Impl*>(data);
  auto* ctrl = GTK_EVENT_CONTROLLER(gesture);
  GtkWidget* widget = gtk_event_controller_get_widget(ctrl);
  GtkNative* native = gtk_widget_get_native(widget);
  graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), out;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) out = in;
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(native, &sx, &sy);
  s->last_press = {gtk_event_controller_get_current_event_device(ctrl),
                   static_cast<int>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))), out.x + sx,
                   out.y + sy, gtk_event_controller_get_current_event_time(ctrl)};
}

}  // namespace

// Benchmarks measure start-up to DOMContentLoaded from outside: the page's moment is
// printed on stdout with the monotonic clock the runner also reads.
void install_dom_ready_report(WebKitUserContentManager* ucm) {
  g_signal_connect(ucm, "script-message-received::tesselReady",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) {
                     std::cout << "dom-content-loaded " << g_get_monotonic_time() << std::endl;
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, "tesselReady", nullptr);
  WebKitUserScript* ready = webkit_user_script_new(
      "document.addEventListener('DOMContentLoaded', function () {"
      " window.webkit.messageHandlers.tesselReady.postMessage(location.href); });",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, ready);
  webkit_user_script_unref(ready);
}

GtkShell::GtkShell(ShellConfig config, LaunchOptions options, assets::AssetTable assets)
    : impl_(new Impl(std::move(config), std::move(options), assets, opener_program())) {
  impl_->owner = this;
  if (!impl_->content_policy.problem().empty()) std::cerr << impl_->content_policy.problem() << std::endl;
  // With hardware acceleration off GTK need not bring up OpenGL at all; on machines
  // without a GPU that would load Mesa's software rasteriser (and LLVM) for nothing.
  if (acceleration().policy == Acceleration::Never) g_setenv("GDK_DEBUG", "gl-disable", FALSE);
  std::cout << acceleration().reason << std::endl;
  // Step 1 of start-up: the menu exists before anything else.
  impl_->menubar = create_menu(impl_->config);
  // GLib derives the program name from argv[0]; a launcher or link under another
  // name must not move the window class the desktop entry matches.
  g_set_prgname(impl_->config.program_name.c_str());
  impl_->app = gtk_application_new(impl_->config.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
}

GtkShell::~GtkShell() {
  if (impl_->app) g_object_unref(impl_->app);
  if (impl_->menubar) g_object_unref(impl_->menubar);
  delete impl_;
}

Launcher& GtkShell::launcher() { return impl_->launcher; }

void GtkShell::install_commands(CommandServices services) {
  impl_->dispatcher = std::make_unique<CommandDispatcher>(services);
  impl_->builtins = std::make_unique<Builtins>(ProductIdentity{impl_->config.product_name, impl_->config.version},
                                               WriteScope{user_write_folders()}, impl_->launcher, *this,
                                               impl_->window_facilities, impl_->dialogs, impl_->pool);
  OriginPolicy policy{{origin_of(impl_->config.content_scheme + "://" + impl_->config.content_host + "/")}};
  if (impl_->options.dev_server) policy.origins.push_back(origin_of(impl_->config.dev_server_url));
  impl_->bridge = std::make_unique<Bridge>(std::move(policy), *impl_->dispatcher, *impl_->builtins);
}

Result<int> GtkShell::run(int argc, char** argv) {
  if (!impl_->app) return fail("could not create the GTK application");
  if (!impl_->dispatcher) return fail("the command dispatcher was not installed");
  g_signal_connect(impl_->app, "startup", G_CALLBACK(+[](GApplication* app, gpointer data) {
                     auto* s = static_cast<Impl*>(data);
                     gtk_application_set_menubar(GTK_APPLICATION(app), s->menubar);
                     install_menu_actions(*s);
                   }),
                   impl_);
  g_signal_connect(impl_->app, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                     auto* s = static_cast<Impl*>(data);
                     if (!s->window) s->build_window();
                     gtk_window_present(s->window);
                   }),
                   impl_);
  // Our own flags are not GTK's: hand GTK only the program name.
  (void)argc;
  char* gtk_argv[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(impl_->app), 1, gtk_argv);
  impl_->tighten_private_folders();
  return status;
}

void GtkShell::emit_all(const std::string& event, const Json& payload) {
  std::string script = event_delivery_script(event, payload);
  Impl* s = impl_;
  run_on_main([s, script] {
    for (WebKitWebView* v : s->views())
      webkit_web_view_evaluate_javascript(v, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
  });
}

void GtkShell::Impl::handle_message(const std::string& frame_origin, const std::string& body, PendingReply reply) {
  // Replies may come from worker threads; WebKit must only be answered on this one.
  auto done = [reply](Result<Json> r) {
    auto shared = std::make_shared<Result<Json>>(std::move(r));
    run_on_main([reply, shared] { send_reply(reply, *shared); });
  };
  const char* main_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  bridge->handle(MessageSource{frame_origin, main_uri ? main_uri : ""}, body, done);
}

void GtkShell::Impl::tighten_private_folders() const {
  for (const auto& dir : private_folders)
    if (auto r = make_private_folder(dir); !r)
      std::cerr << "web view folder left as it was: " << r.error() << std::endl;
}

void GtkShell::Impl::build_window() {
  context = webkit_web_context_new();
  // One window on content served from memory: WebKit's resource and back/forward
  // caches would only hold a second copy of what the asset table already has.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, config.content_scheme.c_str(), serve_scheme, this, nullptr);
  // Newer WebKitGTK skips a custom scheme's handler for top-level navigations unless
  // the scheme is both secure and CORS-enabled.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config.content_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.content_scheme.c_str());

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    session = webkit_web_context_get_network_session_for_automation(context);
    g_signal_connect(
        context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* as, gpointer data) {
          auto* s = static_cast<Impl*>(data);
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, s->config.automation_name.c_str());
          webkit_application_info_set_version(info, 0, 1, 19);
          webkit_automation_session_set_application_info(as, info);
          webkit_application_info_unref(info);
          g_signal_connect(
              as, "create-web-view",
              G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) { return static_cast<Impl*>(d)->view; }), s);
        }),
        this);
  } else {
    // Named explicitly rather than left to WebKit's default, which follows the
    // program name: the user's documents live in here.
    std::filesystem::path data_dir = std::filesystem::path(g_get_user_data_dir()) / config.program_name;
    std::filesystem::path cache_dir = std::filesystem::path(g_get_user_cache_dir()) / config.program_name;
    if (options.profile) {
      data_dir = *options.profile / "data";
      cache_dir = *options.profile / "cache";
    }
    // Before WebKit creates them with the umask's 0755. WebKit's own processes keep
    // creating files with the umask (0644); the 0700 folder keeps others out of those,
    // and their modes are tightened again when the app ends.
    private_folders =
        options.profile ? std::vector{*options.profile, data_dir, cache_dir} : std::vector{data_dir, cache_dir};
    tighten_private_folders();
    session = webkit_network_session_new(data_dir.c_str(), cache_dir.c_str());
  }

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // The handler exists only in the relay's script world; the page's own scripts never
  // see it. The reply signal must be connected before the handler is registered.
  g_signal_connect(ucm, "script-message-with-reply-received::tessel", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tessel", kBridgeWorld);
  // Both scripts go only into frames of our own origins: a frame showing anything else
  // gets neither the relay nor the bridge marker.
  std::vector<std::string> patterns;
  for (const auto& origin : bridge->policy().origins) patterns.push_back(origin + "/*");
  std::vector<const char*> allow;
  for (const auto& p : patterns) allow.push_back(p.c_str());
  allow.push_back(nullptr);
  WebKitUserScript* relay = webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                             allow.data(), nullptr);
  webkit_user_content_manager_add_script(ucm, relay);
  webkit_user_script_unref(relay);
  WebKitUserScript* script = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  // The server this run talks to, before the interface's first request reads it.
  std::string service_script = service_address_script(config.service_url);
  WebKitUserScript* service =
      webkit_user_script_new(service_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(ucm, service);
  webkit_user_script_unref(service);
  if (std::getenv("TESSEL_REPORT_DOM_READY")) install_dom_ready_report(ucm);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  if (acceleration().policy == Acceleration::Never)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  else if (acceleration().policy == Acceleration::Always)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);

  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session,
                                      "user-content-manager", ucm, "settings", settings, "is-controlled-by-automation",
                                      options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  g_object_unref(settings);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);

  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  g_signal_connect(inspector, "closed",
                   G_CALLBACK(+[](WebKitWebInspector*, gpointer d) { static_cast<Impl*>(d)->inspector_open = false; }),
                   this);

  // Window drags need the press that started them; record every press first.
  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(on_press), this);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(press));

  // The icon comes from the theme under the application id, as the desktop entry
  // names it; GTK sets it on the window's surface (the X11 icon property too).
  gtk_window_set_default_icon_name(config.identifier.c_str());
  window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_icon_name(window, config.identifier.c_str());
  gtk_window_set_title(window, config.window.title.c_str());
  gtk_window_set_default_size(window, config.window.width, config.window.height);
  gtk_window_set_resizable(window, config.window.resizable);
  gtk_window_set_decorated(window, config.window.decorations);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  // GTK 4 has no minimum size on the window itself: the content's request is it.
  gtk_widget_set_size_request(GTK_WIDGET(view), config.window.min_width, config.window.min_height);
  gtk_window_set_child(window, GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     auto* s = static_cast<Impl*>(d);
                     s->view = nullptr;
                     s->window = nullptr;
                   }),
                   this);

  std::string start = options.dev_server
                          ? config.dev_server_url
                          : config.content_scheme + "://" + config.content_host + "/" + config.start_page;
  webkit_web_view_load_uri(view, start.c_str());
}

}  // namespace tessel::gtk
