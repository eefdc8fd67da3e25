#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/values/Date.h"

namespace platform {

// Why a text (a string or a dictionary key, named by `what`) or a date cannot be stored in a
// property list, or nothing when it can. The reasons never quote the value.
std::optional<std::string> textProblem(std::string_view text, std::string_view what);
std::optional<std::string> dateProblem(const Date& date);

}  // namespace platform
