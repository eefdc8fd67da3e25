#pragma once

#include <memory>
#include <string>

#include <platform/media/MetadataItem.h>
#include <platform/tasks/Task.h>

namespace corvalo {

// A readable text of what a metadata item holds: "AVMetadataItem:", then one tab-indented line
// for each identifying property present, then one for each of the six loaded values present.
// When the values cannot be loaded (or the load is cancelled), their six lines say so in their
// places. Never fails.
platform::Task<std::string> loadDescription(std::shared_ptr<const platform::MetadataItem> item);

}  // namespace corvalo
