#pragma once
// settings.json under the app's config folder: one JSON object shared by several
// owners (the agent's base address, the cloud server's address). Every change is a
// read-modify-write under one process-wide lock, so two owners writing at the same
// moment cannot drop each other's member.
#include <filesystem>
#include <functional>

#include "core/util/json.h"
#include "core/util/result.h"

namespace tessel {

// The object in the file; an empty object when there is none or it is not an object.
Json read_settings_file(const std::filesystem::path& path);

// Applies `change` to the current object and writes the result (mode 0600).
Result<void> update_settings_file(const std::filesystem::path& path, const std::function<void(Json&)>& change);

}  // namespace tessel
