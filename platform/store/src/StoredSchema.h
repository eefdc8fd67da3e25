#pragma once

// The schema a store's tables were written with: its entities, with their attributes' names,
// types and optionality, as the store holds them.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "StoreLayout.h"
#include "platform/store/ManagedObjectModel.h"

namespace platform::storemigration {

// The entities the store's tables hold, including any entity or attribute kept for another
// version of the model. They come from the schema the store recorded; a store written before
// schemas were recorded has its schema rebuilt from its tables and confirmed by the fingerprint
// it kept, and is refused when that fingerprint does not confirm it. A table that does not have
// the columns the schema gives it is refused too (StoreError incompatibleModel either way).
std::vector<EntityDescription> storedSchema(sqlite3* db, const std::string& where,
                                            const storelayout::Metadata& metadata,
                                            const ManagedObjectModel& model);

// The entities as the shared descriptions that schema texts are made from.
std::vector<std::shared_ptr<const EntityDescription>> sharedEntities(
    const std::vector<EntityDescription>& entities);

}  // namespace platform::storemigration
