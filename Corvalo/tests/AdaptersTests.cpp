#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "Corvalo/MutexLock.h"
#include "Corvalo/WeakBox.h"
#include "Corvalo/Withable.h"
#include "Corvalo/Wrap.h"

namespace {

struct Settings : corvalo::Withable<Settings> {
    std::string name;
    int size = 0;
};

struct Window {
    std::string title;
};

struct Refused : std::runtime_error {
    Refused() : std::runtime_error("refused") {}
};

TEST(Withable, ValuesAreChangedOnACopy) {
    const Settings original{{}, "main", 1};
    const Settings changed = original.with([](Settings& s) { s.size = 2; });
    EXPECT_EQ(changed.size, 2);
    EXPECT_EQ(changed.name, "main");
    EXPECT_EQ(original.size, 1);

    const std::string text = "a";
    EXPECT_EQ(corvalo::with(text, [](std::string& s) { s += "b"; }), "ab");
    EXPECT_EQ(text, "a");
}

TEST(Withable, ObjectsAreChangedInPlaceAndReturned) {
    auto window = std::make_shared<Window>();
    auto same = corvalo::with(window, [](auto& w) { w->title = "new"; });
    EXPECT_EQ(same, window);
    EXPECT_EQ(window->title, "new");

    // A block that replaces the reference returns the replacement; the receiver keeps the
    // changes made before.
    auto replacement = std::make_shared<Window>();
    auto result = corvalo::with(window, [&](std::shared_ptr<Window>& w) {
        w->title = "changed first";
        w = replacement;
    });
    EXPECT_EQ(result, replacement);
    EXPECT_EQ(window->title, "changed first");

    // The package's lock takes part in the object form too.
    auto lock = std::make_shared<corvalo::MutexLock>();
    EXPECT_TRUE(corvalo::with(lock, [](auto& l) { l->setDebugMode(true); })->debugMode());
}

TEST(Withable, AFailingBlockReportsItsErrorAndReturnsNothing) {
    const Settings original{{}, "main", 1};
    EXPECT_THROW(original.with([](Settings& s) {
        s.size = 9;
        throw Refused{};
    }),
                 Refused);
    EXPECT_EQ(original.size, 1);
}

TEST(WeakBox, ComparesAndHashesThroughTheReferentsValue) {
    auto a = std::make_shared<std::string>("same");
    auto b = std::make_shared<std::string>("same");
    corvalo::WeakBox<std::string> boxA{a};
    corvalo::WeakBox<std::string> boxB{b};
    EXPECT_EQ(boxA.content(), a);
    EXPECT_EQ(boxA, boxB);
    EXPECT_EQ(std::hash<corvalo::WeakBox<std::string>>{}(boxA),
              std::hash<corvalo::WeakBox<std::string>>{}(boxB));

    b.reset();
    EXPECT_EQ(boxB.content(), nullptr);
    EXPECT_NE(boxA, boxB);
    EXPECT_NE(boxB, boxA);

    a.reset();
    EXPECT_EQ(boxA, boxB);
    EXPECT_EQ(boxA, corvalo::WeakBox<std::string>{});
    std::unordered_set<corvalo::WeakBox<std::string>> set{boxA, boxB};
    EXPECT_EQ(set.size(), 1u);

    auto c = std::make_shared<std::string>("other");
    boxA.setContent(c);
    EXPECT_EQ(*boxA.content(), "other");
}

TEST(Wrap, TurnsAnOutcomeIntoAValue) {
    auto success = corvalo::wrap([] { return 3; });
    ASSERT_TRUE(success.isSuccess());
    EXPECT_EQ(success.value(), 3);

    auto failure = corvalo::wrap([]() -> int { throw Refused{}; });
    ASSERT_TRUE(failure.isFailure());
    EXPECT_THROW(failure.get(), Refused);

    // The failure holds the very error object that was thrown, not a copy of it.
    auto thrown = std::make_exception_ptr(Refused{});
    auto same = corvalo::wrap([&] { std::rethrow_exception(thrown); });
    EXPECT_EQ(same.error(), thrown);
}

}  // namespace
