#pragma once
// Which addresses the web view may show, which leave for the system browser, and
// how a content-origin address maps to an asset path. Pure string work, so every
// platform adapter makes the same decisions.
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// The origins ("scheme://host[:port]", lower case) whose pages are ours: the content
// origin, and the development server when the shell runs in that mode.
struct OriginPolicy {
  std::vector<std::string> origins;
  bool allows(std::string_view origin) const;
};

// "scheme://authority" of an absolute hierarchical address, scheme and authority
// lower-cased; empty when the address has none (about:, data:, mailto:, garbage).
std::string origin_of(std::string_view uri);

// The one check for addresses handed to the system's default handler: http and
// https with a host, or mailto with a recipient, and no control characters. Linear
// in the address's length.
bool is_external_link(std::string_view url);

enum class NavigationAction {
  Allow,           // load it in the frame
  OpenExternally,  // refuse it here, hand it to the system browser
  Drop,            // refuse it, and do nothing else
};

// Any frame, main or sub: our origins load, external links leave, the rest is dropped.
NavigationAction decide_navigation(const OriginPolicy& policy, std::string_view uri);
// A request for a new window never opens one.
NavigationAction decide_new_window(std::string_view uri);

// The path part of a content-origin request ("app://localhost/a/b?q" -> "/a/b?q");
// "/" when the address has none.
std::string content_path_of(std::string_view uri);

}  // namespace tessel
