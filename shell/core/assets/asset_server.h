#pragma once
// Answers requests of the content origin from the asset table.
#include <functional>
#include <string>
#include <string_view>

#include "core/assets/asset_table.h"
#include "core/util/result.h"

namespace tessel::assets {

struct AssetResponse {
  std::string resolved_path;  // the table key that answered, e.g. "/index.html"
  std::string mime_type;
  std::string body;  // decompressed bytes
};

// Where the fallback diagnostics go; the app writes them to standard error.
using DiagnosticSink = std::function<void(const std::string& line)>;

// `request_path` is the URL's path, possibly still percent-encoded, possibly with a
// query or fragment. Fails only when even "index.html" is missing or an entry does
// not decompress.
Result<AssetResponse> serve(AssetTable table, std::string_view request_path, const DiagnosticSink& diag);

// Decoding and typing, exposed for tests and benchmarks.
std::string percent_decode_lossy(std::string_view in);
Result<std::string> decompress(const AssetEntry& entry);
std::string mime_type_for(std::string_view path, std::string_view content);

}  // namespace tessel::assets
