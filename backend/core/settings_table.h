#pragma once
// The one table of settings: each row names a setting of the settings file, says what values it
// takes, shows its default and reads it into Settings. The loader and the settings table of
// docs/backend.md (`pebble-backend settings --markdown`) both come from these rows.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/core/settings.h"

namespace pebble {

struct SettingKey {
    std::string name;     // as in the file; "group.member" for a member of an object
    std::string values;   // what the check accepts, as the table shows it
    std::string meaning;  // the table's text
    std::function<std::string(const Settings&)> shown_default;
    // Reads and checks one value; the text says what is wrong, without quoting the value.
    std::function<std::optional<std::string>(const nlohmann::json&, Settings&)> read;
};

const std::vector<SettingKey>& SettingKeys();

}  // namespace pebble
