#pragma once
// Decoding of one command's or facility's JSON arguments, key by key in table order.
// The first key that fails stops decoding with the invalid-arguments text.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/chat/chat_args.h"
#include "core/util/result.h"

namespace tessel {

class ArgDecoder {
 public:
  ArgDecoder(std::string command, const Json& args) : command_(std::move(command)), args_(args) {}
  ArgDecoder(std::string command, Json&& args) = delete;  // keeps a reference to the arguments

  Result<std::string> string(const char* key);
  Result<std::optional<std::string>> optional_string(const char* key);
  Result<std::optional<std::vector<FileAttachment>>> optional_attachments(const char* key);
  Result<std::optional<bool>> optional_bool(const char* key);
  Result<Json> value(const char* key);
  // The member when present and not null, for decoding of nested shapes by the caller.
  const Json* optional_member(const char* key) const;

  Error invalid(const char* key, const std::string& reason) const;

 private:
  const Json* find(const char* key) const;

  std::string command_;
  const Json& args_;
};

// Several decoded arguments together, or the error of the first that failed in the order
// given: callers list their keys in table order, so the text names the first bad key.
template <class... T>
Result<std::tuple<T...>> all_args(Result<T>... decoded) {
  const std::string* first_error = nullptr;
  ((first_error || decoded ? void() : void(first_error = &decoded.error())), ...);
  if (first_error) return fail(*first_error);
  return std::tuple<T...>{std::move(decoded).value()...};
}

// The JSON reader's type error for `v` where `expected` was wanted.
std::string json_type_error(const Json& v, const char* expected);

}  // namespace tessel
