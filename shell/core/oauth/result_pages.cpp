/*
 * Builds the two HTML pages the callback server sends. Both are filled into one template from a
 * title, a mark character with its background colour, a line of text and an optional script. Each
 * page is built on first use into a function-local static and returned by reference, so the text
 * is assembled only once.
 */
#include "core/oauth/result_pages.h"

namespace tessel {

namespace {

// The arguments are inserted as they are, without HTML escaping, so only fixed text is passed in.
std::string page(const std::string& title, const std::string& mark, const std::string& mark_colour,
                 const std::string& text, const std::string& script) {
  // Raw string literals keep the CSS quotes and braces unescaped; the title goes into both <title>
  // and <h1>.
  return R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)" +
         title + R"(</title>
<style>
  html, body { margin: 0; padding: 0; height: 100%; }
  body {
    background: #fafaf9;
    font-family: "Atlas Grotesk", -apple-system, BlinkMacSystemFont, "Segoe UI", "Roboto", "Oxygen", "Ubuntu",
      "Cantarell", "Fira Sans", "Droid Sans", "Helvetica Neue", sans-serif;
    -webkit-font-smoothing: antialiased;
    -moz-osx-font-smoothing: grayscale;
    display: flex;
    align-items: center;
    justify-content: center;
    min-height: 100vh;
  }
  .card {
    background: #ffffff;
    padding: 48px;
    border-radius: 8px;
    border: 1px solid rgba(0, 0, 0, 0.08);
    box-shadow: 0 4px 24px rgba(0, 0, 0, 0.06);
    text-align: center;
    max-width: 400px;
  }
  .mark {
    width: 56px;
    height: 56px;
    border-radius: 50%;
    background: )" +
         mark_colour + R"(;
    color: #ffffff;
    font-size: 32px;
    line-height: 56px;
    margin: 0 auto 24px;
  }
  h1 { color: rgb(30, 25, 25); font-size: 24px; font-weight: 600; margin: 0 0 12px; }
  p { color: rgba(82, 74, 62, 0.82); font-size: 14px; line-height: 1.5; margin: 0; }
</style>
</head>
<body>
<div class="card">
  <div class="mark">)" +
         mark + R"(</div>
  <h1>)" +
         title + R"(</h1>
  <p>)" + text +
         R"(</p>
</div>
)" + script +
         R"(</body>
</html>
)";
}

}  // namespace

const std::string& oauth_success_page() {
  static const std::string p =
      page("Authentication Successful", "\u2713", "#f59e0b", "You can close this window and return to Tessel Docs.",
           "<script>setTimeout(function () { window.close(); }, 2000);</script>\n");
  return p;
}

const std::string& oauth_failure_page() {
  static const std::string p =
      page("Authentication Failed", "\u2717", "#ef4444", "Please try again or contact support.", "");
  return p;
}

}  // namespace tessel
