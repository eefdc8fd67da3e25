#include <gtest/gtest.h>

#include "Corvalo/ManagedObjectContextAdditions.h"
#include "platform/store/PersistentStoreCoordinator.h"

namespace corvalo {
namespace {

using platform::MergePolicy;
using platform::MergePolicyType;

class ContextAdditions : public ::testing::Test {
protected:
    void SetUp() override {
        auto model = std::make_shared<const platform::ManagedObjectModel>(
            std::vector<platform::EntityDescription>{
                {"Item", "", {{"name", platform::AttributeType::string, false, {}}}}});
        auto coordinator = std::make_shared<platform::PersistentStoreCoordinator>(model);
        coordinator->addPersistentStore(platform::inMemoryStoreType, std::nullopt, "/dev/null");
        context = platform::ManagedObjectContext::make(
            platform::ManagedObjectContext::ConcurrencyType::mainQueue, coordinator);
    }
    std::shared_ptr<platform::ManagedObjectContext> context;
};

TEST_F(ContextAdditions, MergePolicyTypeReadsAndWritesTheSharedPolicies) {
    EXPECT_EQ(mergePolicyType(*context), MergePolicyType::error);
    for (std::uint64_t raw = 0; raw <= 4; ++raw) {
        setMergePolicyType(*context, static_cast<MergePolicyType>(raw));
        EXPECT_EQ(context->mergePolicy(), MergePolicy::shared(static_cast<MergePolicyType>(raw)));
        EXPECT_EQ(mergePolicyType(*context), static_cast<MergePolicyType>(raw));
    }
    setMergePolicyType(*context, MergePolicyType::overwrite);
    setMergePolicyType(*context, std::nullopt);
    EXPECT_EQ(mergePolicyType(*context), MergePolicyType::overwrite);

    ::testing::internal::CaptureStdout();
    setMergePolicyType(*context, static_cast<MergePolicyType>(7));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Unknown error policy - use `mergePolicy` for now. No change made.\n");
    EXPECT_EQ(mergePolicyType(*context), MergePolicyType::overwrite);

    int reads = 0;
    modifyMergePolicyType(*context, [&](std::optional<MergePolicyType>& type) {
        ++reads;
        EXPECT_EQ(type, MergePolicyType::overwrite);
        type = MergePolicyType::rollback;
    });
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(mergePolicyType(*context), MergePolicyType::rollback);

    // A policy object of the caller's equals none of the shared ones, whatever its type.
    context->setMergePolicy(std::make_shared<const MergePolicy>(MergePolicyType::rollback));
    EXPECT_EQ(mergePolicyType(*context), std::nullopt);
}

TEST_F(ContextAdditions, SaveAndPrintErrorPrintsFailuresAndKeepsTheChanges) {
    ::testing::internal::CaptureStdout();
    saveAndPrintError(*context, "nothing to save", 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    auto item = context->insertNewObject("Item");  // its required name is missing
    ::testing::internal::CaptureStdout();
    saveAndPrintError(*context, "ItemEditor", 42);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error saving core data context (42:ItemEditor) - Item.name is a required value (" +
                  item->objectID().uriRepresentation() + ")\n");
    EXPECT_TRUE(context->hasChanges());

    item->setValue("name", std::string("named"));
    ::testing::internal::CaptureStdout();
    saveAndPrintError(*context);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(context->fetch(platform::FetchRequest("Item")).size(), 1u);
}

}  // namespace
}  // namespace corvalo
