/*
 * Turns the JSON arguments of the dialog commands into option structs through an ArgDecoder. Any
 * optional member that is absent gets a default: empty text, false, no filters, or Info. The file
 * dialog's filters are checked member by member, and a wrong type at any depth fails the whole
 * decode with an error under "filters".
 */
#include "core/bridge/dialog_options.h"

#include "core/bridge/arg_decoder.h"

namespace tessel {

namespace {

Result<std::vector<FileFilter>> decode_filters(ArgDecoder& d) {
  std::vector<FileFilter> out;
  const Json* v = d.optional_member("filters");
  if (!v) return out;
  if (!v->is_array()) return d.invalid("filters", json_type_error(*v, "a sequence"));
  for (const Json& f : *v) {
    if (!f.is_object()) return d.invalid("filters", json_type_error(f, "struct DialogFilter"));
    // A filter whose name is absent or null keeps "Files". One whose "extensions" is absent or
    // null keeps an empty list.
    FileFilter filter{"Files", {}};
    if (auto name = f.find("name"); name != f.end() && !name->is_null()) {
      if (!name->is_string()) return d.invalid("filters", json_type_error(*name, "a string"));
      filter.name = name->get<std::string>();
    }
    if (auto ext = f.find("extensions"); ext != f.end() && !ext->is_null()) {
      if (!ext->is_array()) return d.invalid("filters", json_type_error(*ext, "a sequence"));
      for (const Json& e : *ext) {
        if (!e.is_string()) return d.invalid("filters", json_type_error(e, "a string"));
        filter.extensions.push_back(e.get<std::string>());
      }
    }
    out.push_back(std::move(filter));
  }
  return out;
}

}  // namespace

Result<FileDialogOptions> decode_file_dialog_options(const char* facility, const Json& args) {
  ArgDecoder d(facility, args);
  // all_args combines the five decoded results, and if it fails, its error is returned unchanged
  // instead of building partial options.
  auto decoded = all_args(d.optional_string("title"), d.optional_string("defaultPath"), d.optional_bool("directory"),
                          d.optional_bool("multiple"), decode_filters(d));
  if (!decoded) return fail(decoded.error());
  auto& [title, default_path, directory, multiple, filters] = *decoded;
  return FileDialogOptions{title.value_or(""), default_path.value_or(""), directory.value_or(false),
                           multiple.value_or(false), std::move(filters)};
}

Result<MessageDialogOptions> decode_message_options(const Json& args) {
  ArgDecoder d("message", args);
  auto decoded = all_args(d.optional_string("title"), d.optional_string("message"), d.optional_string("kind"));
  if (!decoded) return fail(decoded.error());
  auto& [title, message, kind] = *decoded;
  MessageKind k = MessageKind::Info;
  // Matching is exact. An absent kind or "info" gives Info, while any other text, such as
  // "Warning" with a capital, matches none of the three and is refused.
  if (kind && *kind == "warning") k = MessageKind::Warning;
  else if (kind && *kind == "error") k = MessageKind::Error;
  else if (kind && *kind != "info") return d.invalid("kind", "expected one of info, warning, error");
  return MessageDialogOptions{title.value_or(""), message.value_or(""), k};
}

}  // namespace tessel
