/*
 * Writes a Json value as compact JSON text, appending it to a caller's string. Strings and object
 * keys are checked for valid UTF-8 and then copied in runs between the bytes that need escaping.
 * Arrays and objects recurse, and null, booleans and numbers come from the library's own dump.
 * compact_json_size_hint walks the same tree to give a size, so the output can be reserved before
 * it is written.
 */
#include "core/chat/json_writer.h"

#include "core/util/utf8.h"

namespace tessel {

namespace {

// Only control bytes, the quote and the backslash are escaped. Bytes of 0x80 and up pass through,
// so UTF-8 stays as it is.
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void append_string(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // `run` is where the pending stretch of unescaped bytes starts. That stretch is flushed in one
  // append before each escape, and once more after the loop.
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (!needs_escape(c)) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

}  // namespace

std::size_t compact_json_size_hint(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      // The two quotes are added, but escapes are not counted.
      return v.get_ref<const std::string&>().size() + 2;
    case Json::value_t::object: {
      std::size_t n = 2;
      // Each member adds its key plus four bytes: two quotes, a colon and a comma slot. For
      // example, {"a":"xy"} gives 2 + (1 + 4 + 4) = 11.
      for (const auto& [key, value] : v.items()) n += key.size() + 4 + compact_json_size_hint(value);
      return n;
    }
    case Json::value_t::array: {
      std::size_t n = 2;
      for (const auto& item : v) n += 1 + compact_json_size_hint(item);
      return n;
    }
    default:
      return 5;
  }
}

Result<void> append_compact_json(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      // On failure, `out` keeps whatever was appended before this point, including any enclosing
      // brackets and members.
      if (!is_valid_utf8(s)) return fail("[json.exception.type_error.316] invalid UTF-8 byte in string");
      append_string(s, out);
      return {};
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, value] : v.items()) {
        if (!first) out += ',';
        first = false;
        if (!is_valid_utf8(key)) return fail("[json.exception.type_error.316] invalid UTF-8 byte in key");
        append_string(key, out);
        out += ':';
        if (auto r = append_compact_json(value, out); !r) return r;
      }
      out += '}';
      return {};
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        if (auto r = append_compact_json(item, out); !r) return r;
      }
      out += ']';
      return {};
    }
    default:
      out += v.dump();  // null, booleans and numbers exactly as the library writes them
      return {};
  }
}

}  // namespace tessel
