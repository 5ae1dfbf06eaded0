/*
 * Exercises serve and its helpers on a small table that TableBuilder compresses in memory. The
 * tests cover the fallback order together with its exact diagnostic lines, lossy percent decoding,
 * and MIME typing by signature and then by extension. They also check the failure when index.html
 * is missing. get runs one request and returns the resolved key, type, body and collected
 * diagnostics together.
 */
#include "core/assets/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

namespace tessel::assets {
namespace {

// An in-memory table compressed the way the build step does it.
class TableBuilder {
 public:
  TableBuilder& add(std::string path, std::string raw) {
    // The buffer starts at Brotli's worst-case size plus a margin. BrotliEncoderCompress then
    // overwrites `size` with the real length, which the resize keeps.
    size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                          reinterpret_cast<const uint8_t*>(raw.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    // Deques keep existing elements in place as they grow. The path views and data pointers stored
    // in earlier entries therefore stay valid, even for short strings whose bytes live inside the
    // string object.
    paths_.push_back(std::move(path));
    blobs_.push_back(std::move(out));
    entries_.push_back({paths_.back(), reinterpret_cast<const unsigned char*>(blobs_.back().data()),
                        blobs_.back().size(), raw.size()});
    return *this;
  }
  // Returns a view over entries_, so the builder must outlive it. It should be taken only after
  // the last add, because add can reallocate entries_.
  AssetTable table() const { return AssetTable(entries_.data(), entries_.size()); }

 private:
  std::deque<std::string> paths_, blobs_;
  std::vector<AssetEntry> entries_;
};

// The eight-byte PNG signature followed by filler, so that only the signature can make it
// image/png.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

// One entry for each lookup and typing path: the nested index, a UTF-8 file name, binary
// signatures, SVG, no extension and an unknown extension.
TableBuilder sample() {
  TableBuilder b;
  b.add("/index.html", "<!doctype html>app")
      .add("/editor.html", "<!doctype html>editor")
      .add("/assets/app.js", "console.log(1)")
      .add("/docs/index.html", "docs home")
      .add("/caf\xC3\xA9.txt", "menu")
      .add("/images/logo.png", kPng)
      .add("/images/icon.svg", "<svg/>")
      .add("/fonts/a.ttf", std::string("\x00\x01\x00\x00", 4) + "glyphs")
      .add("/fonts/a.woff2", "wOF2....")
      .add("/sqlite-wasm/sqlite3.wasm", std::string("\x00"
                                                    "asm\x01\x00\x00\x00",
                                                    8))
      .add("/README", "no extension")
      .add("/data.weird", "unknown extension")
      .add("/manifest.json", "{}");
  return b;
}

struct Served {
  std::string path, mime, body;
  std::vector<std::string> diag;
};

Served get(const TableBuilder& b, std::string_view request) {
  Served s;
  // The sink appends every fallback line to s.diag, in the order serve reports them.
  auto r = serve(b.table(), request, [&](const std::string& line) { s.diag.push_back(line); });
  EXPECT_TRUE(r.ok()) << request;
  // On success s is rebuilt from the response, carrying over the diagnostics already collected.
  if (r) s = Served{r->resolved_path, r->mime_type, r->body, s.diag};
  return s;
}

TEST(AssetServer, LookupAndFallbacks) {
  auto b = sample();
  struct Case {
    const char* request;
    const char* resolved;
    std::vector<std::string> diag;
  };
  // "/docs/" loses its trailing slash and then misses twice before docs/index.html. "/doc/abc123"
  // misses three times and ends on the root index.html.
  const std::vector<Case> cases = {
      {"/", "/index.html", {}},
      {"", "/index.html", {}},
      {"/index.html?darkmode=false#x", "/index.html", {}},
      {"/assets/app.js", "/assets/app.js", {}},
      {"/editor", "/editor.html", {"Asset `editor` not found; fallback to editor.html"}},
      {"/docs/",
       "/docs/index.html",
       {"Asset `docs` not found; fallback to docs.html", "Asset `docs.html` not found; fallback to docs/index.html"}},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt", {}},
      {"/doc/abc123",
       "/index.html",
       {"Asset `doc/abc123` not found; fallback to doc/abc123.html",
        "Asset `doc/abc123.html` not found; fallback to doc/abc123/index.html",
        "Asset `doc/abc123/index.html` not found; fallback to index.html"}},
  };
  for (const auto& c : cases) {
    auto s = get(b, c.request);
    EXPECT_EQ(s.path, c.resolved) << c.request;
    EXPECT_EQ(s.diag, c.diag) << c.request;
  }
  EXPECT_EQ(get(b, "/").body, "<!doctype html>app");
}

TEST(AssetServer, PercentDecodingReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode_lossy("a%20b"), "a b");
  // A byte that cannot start UTF-8 and a lone lead byte ("%C3") each become U+FFFD. Malformed
  // escapes such as "%zz" or a truncated "%4" stay as literal text.
  EXPECT_EQ(percent_decode_lossy("%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode_lossy("%C3"), "\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode_lossy("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode_lossy("%E2%82%AC"), "\xE2\x82\xAC");
}

TEST(AssetServer, MimeFromSignatureThenExtension) {
  auto b = sample();
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/index.html", "text/html"},
      {"/assets/app.js", "text/javascript"},
      {"/images/logo.png", "image/png"},
      {"/images/icon.svg", "image/svg+xml"},
      {"/fonts/a.ttf", "font/ttf"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/sqlite-wasm/sqlite3.wasm", "application/wasm"},
      {"/README", "application/octet-stream"},
      {"/data.weird", "text/html"},
      {"/manifest.json", "application/json"},
  };
  for (auto [path, mime] : cases) EXPECT_EQ(get(b, path).mime, mime) << path;
  // The content's signature wins over a misleading name.
  EXPECT_EQ(mime_type_for("/x.css", kPng), "image/png");
  // An icon signature under its own extension, checked through the signature table.
  EXPECT_EQ(mime_type_for("/x.ico", std::string("\x00\x00\x01\x00", 4)), "image/vnd.microsoft.icon");
  for (auto [name, mime] : std::vector<std::pair<const char*, const char*>>{{"a.less", "text/css"},
                                                                            {"a.styl", "text/css"},
                                                                            {"a.csv", "text/csv"},
                                                                            {"a.mjs", "text/javascript"},
                                                                            {"a.jsonld", "application/ld+json"},
                                                                            {"a.rtf", "application/rtf"},
                                                                            {"a.txt", "text/plain"},
                                                                            {"a.bin", "application/octet-stream"},
                                                                            {"a.tar.gz.css", "text/css"}})
    EXPECT_EQ(mime_type_for(name, "plain words"), mime) << name;
}

TEST(AssetServer, MissingIndexFails) {
  TableBuilder b;
  b.add("/other.html", "x");
  // Every one of the four candidates misses, including index.html, so serve fails.
  auto r = serve(b.table(), "/nothing", nullptr);
  EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace tessel::assets
