#include "core/oauth/oauth_flow.h"

#include <memory>
#include <thread>

#include "core/oauth/pkce.h"
#include "core/oauth/port_finder.h"
#include "core/oauth/url_codec.h"

namespace tessel {

namespace {

using TokenStep = std::function<Result<void>(const std::string&)>;

// Passes every event on; the token event between remembering and keeping its token.
class KeepingEmitter : public EventEmitter {
 public:
  KeepingEmitter(EventEmitter& next, TokenStep remember, TokenStep keep, OAuthLog log)
      : next_(next), remember_(std::move(remember)), keep_(std::move(keep)), log_(std::move(log)) {}
  void emit_all(const std::string& event, const Json& payload) override {
    const bool token = event == "oauth-token-received" && payload.is_string();
    if (token && remember_) report(remember_(payload.get<std::string>()));
    next_.emit_all(event, payload);
    // On a thread of its own: the server finishes and releases its port meanwhile.
    if (token && keep_)
      std::thread([keep = keep_, log = log_, t = payload.get<std::string>()] { report(log, keep(t)); }).detach();
  }

 private:
  static void report(const OAuthLog& log, const Result<void>& r) {
    if (!r) log.err("The sign-in is kept until Tessel Docs quits: " + r.error());
  }
  void report(const Result<void>& r) const { report(log_, r); }
  EventEmitter& next_;
  TokenStep remember_, keep_;
  OAuthLog log_;
};

}  // namespace

std::string oauth_login_address(const std::string& api_url, const std::string& redirect_uri,
                                const std::string& code_challenge) {
  return api_url + "/auth/login?redirect_uri=" + percent_encode_component(redirect_uri) +
         "&desktop=1&code_challenge=" + code_challenge + "&code_challenge_method=S256";
}

Result<std::string> start_oauth_flow(AppHandle& app, OAuthState& state, Launcher& launcher, const std::string& api_url,
                                     OAuthFlowOptions options) {
  auto port = options.find_port ? options.find_port() : find_available_port();
  if (!port) return fail(port.error());

  const std::string server_address = "127.0.0.1:" + std::to_string(*port);
  // The service hands the redirect URI back verbatim; the nonce in its path is what
  // tells the real callback from a request any web page can make to this port.
  const std::string callback_path = "/callback/" + generate_callback_nonce();
  const std::string redirect_uri = "http://" + server_address + callback_path;
  const OAuthLog& log = options.log;

  // The server outlives this call; the emitter it reports to lives as long as its task.
  std::shared_ptr<EventEmitter> keeping;
  if (options.remember_token || options.keep_token)
    keeping = std::make_shared<KeepingEmitter>(app.events, options.remember_token, options.keep_token, log);
  auto server = OAuthServer::listen(server_address, callback_path, keeping ? *keeping : app.events, log);
  if (!server) return fail(server.error());

  PkcePair pkce = generate_pkce_pair();
  state.set_verifier(pkce.verifier);

  const std::string login = oauth_login_address(api_url, redirect_uri, pkce.challenge);
  log.out("OAuth flow starting:");
  log.out("  Port: " + std::to_string(*port));
  log.out("  Redirect URI: " + redirect_uri);
  log.out("  Opening browser to: " + login);

  // Serving starts before the browser opens: an opener that stays in the foreground
  // until the browser is done must not hold the callback up.
  auto task = [server = *server, keeping, deadline = options.server_deadline, log = options.log] {
    auto r = server->serve(deadline);
    if (!r) log.err("OAuth server error: " + r.error());
  };
  try {
    if (options.spawn) options.spawn(std::move(task));
    else std::thread(std::move(task)).detach();
  } catch (const std::exception& e) {
    return fail(std::string("Failed to start server: ") + e.what());
  }

  if (auto opened = launcher.open(login); !opened) {
    (*server)->cancel();
    return fail("Failed to open browser: " + opened.error());
  }
  return redirect_uri;
}

}  // namespace tessel
