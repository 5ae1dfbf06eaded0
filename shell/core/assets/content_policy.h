#pragma once
// The Content-Security-Policy sent with every response of the content origin. The
// bridge is reachable from any script of our pages, so a script that got in through
// a document, a comment or an answer of the agent must not run at all: no inline
// script but the pages' own (allowed by hash), no eval, no plugins, no framing, and
// connections only to the cloud service.
#include <string>
#include <string_view>
#include <vector>

#include "core/util/result.h"

namespace tessel::assets {

// The http(s) origin of the service's base URL and its websocket twin, e.g.
// {"http://127.0.0.1:8787", "ws://127.0.0.1:8787"}. Refuses anything that is not a
// plain http(s) address: the text ends up inside the policy header.
struct ServiceOrigins {
  std::string http;
  std::string ws;
};
Result<ServiceOrigins> service_origins(std::string_view base_url);

// "'sha256-…'" for the body of every inline classic script of an HTML page (a
// <script> without src), in page order.
std::vector<std::string> inline_script_hashes(std::string_view html);

class ContentPolicy {
 public:
  // Without a usable service URL the policy allows no connection at all (and says
  // why on the diagnostics sink of the caller, through `problem()`).
  explicit ContentPolicy(std::string_view service_url);

  // The header value for one response: HTML pages also allow their own inline
  // scripts by hash.
  std::string header_for(std::string_view mime_type, std::string_view body) const;

  const std::string& problem() const { return problem_; }

 private:
  std::string base_script_src_;
  std::string rest_;
  std::string problem_;
};

}  // namespace tessel::assets
