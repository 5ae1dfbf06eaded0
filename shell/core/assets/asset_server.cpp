/*
 * Answers content-origin requests from an in-memory table of Brotli-compressed entries. serve
 * trims the query, fragment and a trailing slash from the request path, percent-decodes it to
 * valid UTF-8, and tries up to four table keys in a fixed order, reporting each miss to the
 * diagnostic sink. The first hit is decompressed whole and then typed. The type comes from the
 * content's leading bytes first and from the file extension second, except for SVG files, which go
 * straight to the extension.
 */
#include "core/assets/asset_server.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/util/percent.h"
#include "core/util/utf8.h"

namespace tessel::assets {

namespace {

// Linear scan of the table; the first match wins. The key arrives without its slash, so a table
// path matches when it is one byte longer and starts with '/', e.g. "editor.html" (11) against
// "/editor.html" (12).
const AssetEntry* find(AssetTable table, std::string_view key_without_slash) {
  for (const auto& e : table) {
    if (e.path.size() == key_without_slash.size() + 1 && e.path.front() == '/' && e.path.substr(1) == key_without_slash)
      return &e;
  }
  return nullptr;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  // memcmp rather than a string compare, because several signatures contain NUL bytes.
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Content signatures, checked before the file name (not for ".svg").
std::string sniff(std::string_view c) {
  struct Sig {
    std::string_view magic;
    const char* mime;
  };
  // Checked in array order, and the first signature that matches decides the type.
  static const std::array<Sig, 16> kSigs{{
      {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {std::string_view("\xFF\xD8\xFF", 3), "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"BM", "image/bmp"},
      {std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
      {std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
      {"OTTO", "font/otf"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {std::string_view("\x00"
                        "asm",
                        4),
       "application/wasm"},
      {"%PDF-", "application/pdf"},
      {std::string_view("PK\x03\x04", 4), "application/zip"},
      {std::string_view("\x1f\x8b", 2), "application/gzip"},
      {"OggS", "audio/ogg"},
      {std::string_view("\x1A\x45\xDF\xA3", 4), "video/webm"},
  }};
  for (const auto& s : kSigs)
    if (starts_with(c, s.magic)) return s.mime;
  // WEBP sits at offset 8 behind the RIFF header, so at least 12 bytes are needed before substr is
  // called.
  if (c.size() >= 12 && starts_with(c, "RIFF") && c.substr(8, 4) == "WEBP") return "image/webp";
  // Any content with "ftyp" at offset 4 is typed as video/mp4, whatever follows it.
  if (c.size() >= 12 && c.substr(4, 4) == "ftyp") return "video/mp4";
  // An empty result means no signature matched, and the caller falls back to the extension.
  return "";
}

// Only the last path segment is searched for a dot, so a dot in a folder name is ignored. The text
// after the last dot is lowercased, so "a.tar.gz.css" gives "css" and "X.CSS" matches too.
std::string by_extension(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  struct Row {
    const char* ext;
    const char* mime;
  };
  static const Row kTable[] = {
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const auto& r : kTable)
    if (ext == r.ext) return r.mime;
  // An extension that is not in the table is typed as HTML, e.g. "/data.weird".
  return "text/html";
}

}  // namespace

std::string percent_decode_lossy(std::string_view in) { return to_valid_utf8_lossy(percent_decode(in)); }

Result<std::string> decompress(const AssetEntry& entry) {
  // The buffer is sized to the recorded raw size. Decoding fails if the output does not fit, and a
  // shorter output is also rejected by the size check below.
  std::string out(entry.raw_size, '\0');
  size_t out_size = out.size();
  auto rc = BrotliDecoderDecompress(entry.size, entry.data, &out_size, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.raw_size)
    return fail("Asset " + std::string(entry.path) + " could not be decompressed");
  return out;
}

std::string mime_type_for(std::string_view path, std::string_view content) {
  // SVG is text, so no signature is tried and the extension alone decides its type.
  const bool is_svg = path.size() >= 4 && by_extension(path) == "image/svg+xml";
  if (!is_svg) {
    std::string sniffed = sniff(content);
    if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  }
  return by_extension(path);
}

Result<AssetResponse> serve(AssetTable table, std::string_view request_path, const DiagnosticSink& diag) {
  std::string_view p = request_path;
  // Cuts at the first '?' or '#', e.g. "/index.html?darkmode=false#x" becomes "/index.html".
  if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos) p = p.substr(0, cut);
  // Only one trailing slash is removed: "/docs/" becomes "/docs", and "/" becomes empty.
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string path = percent_decode_lossy(p);
  // An empty path means the root; otherwise one leading slash is dropped to form the key.
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  // For "doc/abc123" the order is doc/abc123, doc/abc123.html, doc/abc123/index.html, then
  // index.html.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  const AssetEntry* hit = nullptr;
  for (size_t i = 0; i < std::size(candidates) && !hit; ++i) {
    // Each fallback logs the key that just missed, so a hit on the k-th candidate gives k-1 lines.
    // A null sink gives no lines at all.
    if (i > 0 && diag) diag("Asset `" + candidates[i - 1] + "` not found; fallback to " + candidates[i]);
    hit = find(table, candidates[i]);
  }
  // Reached only when the last candidate, index.html, is missing as well.
  if (!hit) return fail("Asset index.html not found");

  auto body = decompress(*hit);
  if (!body) return fail(body.error());
  AssetResponse r;
  r.resolved_path = std::string(hit->path);
  // The type follows the key that answered, not the request, so "/editor" is typed by
  // "/editor.html".
  r.mime_type = mime_type_for(hit->path, body.value());
  r.body = std::move(body.value());
  return r;
}

}  // namespace tessel::assets
