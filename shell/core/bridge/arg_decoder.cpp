/*
 * Turns a command's JSON arguments into typed values, with error texts in one fixed format. Each
 * accessor looks up its key through find, which yields null for a missing key or a non-object
 * argument set. Failures go through invalid, which puts the key and command name before the
 * reason.
 */
#include "core/bridge/arg_decoder.h"

namespace tessel {

namespace {

// Names a JSON value the way type errors show it. Scalars carry their text and strings are quoted
// by dump, e.g. string "yes" or integer `3`; arrays and objects give only their kind.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

std::string json_type_error(const Json& v, const char* expected) {
  return "invalid type: " + describe(v) + ", expected " + expected;
}

// Example: key "directory", command "dialog.open" and a boolean type error give "invalid args
// `directory` for command `dialog.open`: invalid type: string \"yes\", expected a boolean".
Error ArgDecoder::invalid(const char* key, const std::string& reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

const Json* ArgDecoder::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Result<std::string> ArgDecoder::string(const char* key) {
  const Json* v = find(key);
  // A missing key and a key of the wrong type give different reasons. null counts as present, so
  // it fails the type check.
  if (!v) return invalid(key, "command " + command_ + " missing required key " + key);
  if (!v->is_string()) return invalid(key, json_type_error(*v, "a string"));
  return v->get<std::string>();
}

Result<std::optional<std::string>> ArgDecoder::optional_string(const char* key) {
  const Json* v = find(key);
  // Absent and null both decode to an empty optional; any other non-string fails.
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return invalid(key, json_type_error(*v, "a string"));
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::optional<std::vector<FileAttachment>>> ArgDecoder::optional_attachments(const char* key) {
  using Out = std::optional<std::vector<FileAttachment>>;
  const Json* v = find(key);
  if (!v || v->is_null()) return Out{};
  if (!v->is_array()) return invalid(key, json_type_error(*v, "a sequence"));
  std::vector<FileAttachment> out;
  out.reserve(v->size());
  // Items are checked in order and the first bad one ends decoding. Both fields must be strings;
  // extra members are ignored.
  for (const Json& item : *v) {
    if (!item.is_object()) return invalid(key, json_type_error(item, "struct FileAttachment"));
    FileAttachment a;
    for (const char* member : {"media_type", "data"}) {
      auto it = item.find(member);
      if (it == item.end()) return invalid(key, std::string("missing field `") + member + "`");
      if (!it->is_string()) return invalid(key, json_type_error(*it, "a string"));
      (std::string_view(member) == "data" ? a.data : a.media_type) = it->get<std::string>();
    }
    out.push_back(std::move(a));
  }
  return Out(std::move(out));
}

Result<std::optional<bool>> ArgDecoder::optional_bool(const char* key) {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return invalid(key, json_type_error(*v, "a boolean"));
  return std::optional<bool>(v->get<bool>());
}

const Json* ArgDecoder::optional_member(const char* key) const {
  const Json* v = find(key);
  // Treats null the same as an absent key.
  return v && !v->is_null() ? v : nullptr;
}

Result<Json> ArgDecoder::value(const char* key) {
  const Json* v = find(key);
  // Any JSON type is accepted; only absence fails.
  if (!v) return invalid(key, "command " + command_ + " missing required key " + key);
  return *v;
}

}  // namespace tessel
