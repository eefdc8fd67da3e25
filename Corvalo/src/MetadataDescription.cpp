#include "Corvalo/MetadataDescription.h"

#include <exception>
#include <optional>
#include <vector>

namespace corvalo {

namespace {

template <class T, class Describe>
void addLine(std::vector<std::string>& lines, const char* label, const std::optional<T>& value,
             Describe&& describe) {
    if (value) {
        lines.push_back(std::string(label) + ": " + describe(*value));
    }
}

const auto asIs = [](const std::string& text) { return text; };
const auto standard = [](const auto& value) { return platform::describe(value); };

}  // namespace

platform::Task<std::string> loadDescription(std::shared_ptr<const platform::MetadataItem> item) {
    std::vector<std::string> lines;
    addLine(lines, "identifier", item->identifier(), asIs);
    addLine(lines, "dataType", item->dataType(), asIs);
    addLine(lines, "key", item->key(), asIs);
    addLine(lines, "commonKey", item->commonKey(), asIs);
    addLine(lines, "keySpace", item->keySpace(), asIs);
    if (platform::MediaTime time = item->time(); time.isValid) {
        lines.push_back("time: " + time.description());
    }
    if (platform::MediaTime duration = item->duration(); duration.isValid) {
        lines.push_back("duration: " + duration.description());
    }
    addLine(lines, "startDate", item->startDate(), standard);

    std::optional<platform::MetadataItem::Values> values;
    try {
        platform::Task<platform::MetadataItem::Values> load = item->loadValues();
        values = co_await std::move(load);
    } catch (...) {
        // One failure for the whole request: each value's line says it could not be loaded.
    }
    if (values) {
        addLine(lines, "value", values->value, standard);
        addLine(lines, "stringValue", values->stringValue, asIs);
        addLine(lines, "numberValue", values->numberValue, standard);
        addLine(lines, "dateValue", values->dateValue, standard);
        addLine(lines, "dataValue", values->dataValue, standard);
        addLine(lines, "extraAttributes", values->extraAttributes, standard);
    } else {
        for (const char* name :
             {"value", "stringValue", "numberValue", "dateValue", "dataValue", "extraAttributes"}) {
            lines.push_back(std::string("Unable to load ") + name + " information.");
        }
    }

    std::string description = "AVMetadataItem:";
    for (const std::string& line : lines) {
        description += "\n\t" + line;
    }
    co_return description;
}

}  // namespace corvalo
