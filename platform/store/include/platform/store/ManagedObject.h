#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/store/AttributeValue.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/ManagedObjectModel.h"

namespace platform {

class ManagedObjectContext;
class FetchRequest;
class FetchOrder;

// One object of an entity, registered in one context and used (and let go of) on that context's
// queue only.
// Subclasses add typed accessors and declare their entity:
//
//   class Note : public ManagedObject {
//   public:
//       static constexpr std::string_view entityName = "Note";
//       std::optional<std::string> title() const { return get<std::string>("title"); }
//   };
//
// and are registered once (ManagedObjectClass::of<Note>()) so that fetches make Notes.
class ManagedObject {
public:
    ManagedObject() = default;
    // Leaves the context's registry: a context holds only changed objects itself, so an
    // unchanged one lives as long as its callers hold it.
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *entity_; }
    const ManagedObjectID& objectID() const { return objectID_; }
    // The context the object is registered in; null once it was removed from it.
    ManagedObjectContext* managedObjectContext() const { return context_; }

    // The attribute's value; StoreError unknownEntity for an attribute the entity lacks.
    const AttributeValue& value(std::string_view attribute) const;
    // Sets a value of the attribute's type (or nil); StoreError validationWrongType otherwise.
    void setValue(std::string_view attribute, AttributeValue value);

    template <class T>
    std::optional<T> get(std::string_view attribute) const {
        return attributeValueAs<T>(value(attribute));
    }

    bool isInserted() const { return inserted_; }
    bool isDeleted() const { return deleted_; }
    // Whether a saved object has unsaved changes of its values.
    bool isUpdated() const { return !inserted_ && !deleted_ && committed_ != nullptr; }
    bool hasChanges() const { return inserted_ || deleted_ || committed_ != nullptr; }
    // The names of the attributes changed since the last save or fetch.
    std::vector<std::string> changedAttributes() const;

    // The stored row's version (optimistic locking); 0 before the first save.
    std::int64_t rowVersion() const { return version_; }

private:
    friend class ManagedObjectContext;
    friend class FetchOrder;

    std::shared_ptr<const EntityDescription> entity_;
    ManagedObjectID objectID_;
    ManagedObjectContext* context_ = nullptr;
    std::vector<AttributeValue> values_;
    // The values as last read or saved, kept only while there are changes.
    std::unique_ptr<std::vector<AttributeValue>> committed_;
    std::int64_t version_ = 0;
    bool inserted_ = false;
    bool deleted_ = false;
    bool pendingUpdate_ = false;  // listed in the context's updated objects
    bool noticed_ = false;        // listed in the context's changes still to be announced
};

// The identity of a managed-object class: how to make its objects and which entity it stands
// for. Classes compare by C++ type.
class ManagedObjectClass {
public:
    // The class of T, registered for its entity on first use so that contexts make T objects
    // for that entity's rows. T declares `static constexpr std::string_view entityName`.
    template <class T>
    static ManagedObjectClass of() {
        static const ManagedObjectClass cls =
            registerClass(std::type_index(typeid(T)), std::string(T::entityName),
                          [] { return std::shared_ptr<ManagedObject>(std::make_shared<T>()); });
        return cls;
    }

    const std::string& entityName() const { return entityName_; }
    std::type_index type() const { return type_; }
    std::shared_ptr<ManagedObject> make() const { return factory_(); }

    // The class registered for an entity, or nullopt (its objects are plain ManagedObjects).
    static std::optional<ManagedObjectClass> registered(std::string_view entityName);

    friend bool operator==(const ManagedObjectClass& a, const ManagedObjectClass& b) {
        return a.type_ == b.type_;
    }

private:
    ManagedObjectClass(std::type_index type, std::string entityName,
                       std::function<std::shared_ptr<ManagedObject>()> factory)
        : type_(type), entityName_(std::move(entityName)), factory_(std::move(factory)) {}
    static ManagedObjectClass registerClass(
        std::type_index type, std::string entityName,
        std::function<std::shared_ptr<ManagedObject>()> factory);

    std::type_index type_;
    std::string entityName_;
    std::function<std::shared_ptr<ManagedObject>()> factory_;
};

}  // namespace platform
