#pragma once
// The two pages the loopback server answers the browser with.
#include <string>

namespace tessel {

const std::string& oauth_success_page();
const std::string& oauth_failure_page();

}  // namespace tessel
