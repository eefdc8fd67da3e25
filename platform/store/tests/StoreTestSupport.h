#pragma once

// A small model of notes and tags, written as a real model file, and the ways tests read a store
// file without going through the store.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/PropertyListSerialization.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/testing/TestSupport.h"

namespace platform::storetest {

inline PropertyListDictionary attribute(std::string name, std::string type, bool optional = true) {
    return PropertyListDictionary{{"name", std::move(name)}, {"type", std::move(type)}, {"optional", optional}};
}

// Note: title (string, required), rank (integer32, default 0), score (double), done (boolean),
// created (date), body (binary data), token (uuid). Tag: name (string).
inline PropertyListDictionary notesModel() {
    PropertyListDictionary rank = attribute("rank", "integer32");
    rank.set("default", 0);
    PropertyListArray noteAttributes{attribute("title", "string", false), rank,
                                     attribute("score", "double"),        attribute("done", "boolean"),
                                     attribute("created", "date"),        attribute("body", "binaryData"),
                                     attribute("token", "uuid")};
    return PropertyListDictionary{
        {"entities",
         PropertyListArray{
             PropertyListDictionary{{"name", "Note"}, {"class", "Note"}, {"attributes", noteAttributes}},
             PropertyListDictionary{{"name", "Tag"}, {"attributes", PropertyListArray{attribute("name", "string")}}},
         }},
        {"configurations", PropertyListDictionary{{"OnlyTags", PropertyListArray{"Tag"}}}},
    };
}

inline std::filesystem::path writeModel(const std::filesystem::path& directory,
                                        const PropertyListDictionary& model, const std::string& name = "Notes") {
    auto path = directory / (name + ".momd");
    auto bytes = serializePropertyList(model);
    testing::writeFile(path, std::string(bytes.bytes().begin(), bytes.bytes().end()));
    return path;
}

inline std::shared_ptr<const ManagedObjectModel> loadNotesModel(const std::filesystem::path& directory) {
    return ManagedObjectModel::load(writeModel(directory, notesModel()));
}

// Runs SQL on the file with Python's sqlite3 module and returns what it prints (rows as
// "a|b" lines), or the error text with a non-zero exit code.
inline testing::ProcessResult pythonSql(const std::filesystem::path& file, const std::string& sql) {
    static const char* script = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for row in db.execute(sys.argv[2]):
    print('|'.join('' if v is None else str(v) for v in row))
db.commit()
)PY";
    return testing::runPython(script, {file.string(), sql});
}

}  // namespace platform::storetest
