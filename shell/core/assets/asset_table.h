#pragma once
// The interface's files, compressed with Brotli and compiled into the binary.
#include <cstddef>
#include <span>
#include <string_view>

namespace tessel::assets {

struct AssetEntry {
  std::string_view path;      // absolute, beginning with "/"
  const unsigned char* data;  // Brotli stream
  std::size_t size;           // compressed size
  std::size_t raw_size;       // size once decompressed
};

using AssetTable = std::span<const AssetEntry>;

// The table generated from the interface's build output (linked from tessel_assets).
AssetTable embedded_table();

}  // namespace tessel::assets
