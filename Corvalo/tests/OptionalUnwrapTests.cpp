#include "Corvalo/OptionalUnwrap.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using corvalo::AnyOptionalError;
using corvalo::OptionalError;

constexpr const char* kThisFile = "Corvalo/tests/OptionalUnwrapTests.cpp";

struct Shape {
    virtual ~Shape() = default;
};
struct Circle : Shape {
    int radius = 3;
};
struct Square : Shape {};

// Runs the call and hands back the OptionalError it must raise.
template <class Call>
OptionalError<std::string> expectStringError(Call call) {
    try {
        call();
    } catch (const OptionalError<std::string>& error) {
        return error;
    }
    ADD_FAILURE() << "no OptionalError<String> was raised";
    return OptionalError<std::string>::nilValue();
}

TEST(OptionalUnwrap, PresentValuesComeOutUnchanged) {
    EXPECT_EQ(corvalo::unwrap(std::optional<std::string>{"text"}), "text");
    const std::optional<std::int64_t> number = 5;
    EXPECT_EQ(corvalo::unwrap(number), 5);
    auto shared = std::make_shared<Circle>();
    EXPECT_EQ(corvalo::unwrap(shared), shared);
    EXPECT_EQ(corvalo::unwrap(shared.get()), shared.get());
    // An rvalue optional is moved from, not copied.
    auto owned = corvalo::unwrap(std::optional<std::unique_ptr<int>>{std::make_unique<int>(9)});
    EXPECT_EQ(*owned, 9);
}

TEST(OptionalUnwrap, AbsentValueRaisesOptionalErrorWithTheCallersPosition) {
    const std::optional<std::string> absent;
    const std::string message = "Transform provided nil Optional";
    const auto unwrapAbsent = [&] { corvalo::unwrap(absent, message); };
    const auto line = __LINE__ - 1;
    auto error = expectStringError(unwrapAbsent);
    EXPECT_EQ(error.debugDescription(),
              "OptionalError.nilValue of String - Transform provided nil Optional");
    EXPECT_EQ(error.message(), "Transform provided nil Optional");
    EXPECT_EQ(error.line(), line);
    // The position is relative to the project, never a path of the build machine.
    EXPECT_EQ(error.file(), kThisFile);
    EXPECT_EQ(error.ofType(), typeid(std::string));

    error = expectStringError([&] { corvalo::unwrap(absent); });
    EXPECT_EQ(error.debugDescription(), "OptionalError.nilValue of String");
    EXPECT_FALSE(error.message().has_value());
}

TEST(OptionalUnwrap, AbsentPointersNameTheirPointeeType) {
    std::shared_ptr<Circle> none;
    EXPECT_THROW(corvalo::unwrap(none), OptionalError<Circle>);
    EXPECT_THROW(corvalo::unwrap(static_cast<Square*>(nullptr)), OptionalError<Square>);
}

TEST(OptionalUnwrap, UnwrapOrThrowRaisesTheGivenErrorWithItsOwnType) {
    struct Missing : std::exception {
        int code = 17;
    };
    Missing given;
    given.code = 23;
    try {
        corvalo::unwrapOrThrow(std::optional<int>{}, given);
        FAIL() << "nothing was raised";
    } catch (const Missing& raised) {
        EXPECT_EQ(raised.code, 23);
    }
    EXPECT_EQ(corvalo::unwrapOrThrow(std::optional<int>{4}, given), 4);
}

TEST(OptionalUnwrap, UnwrapCastNamesTheTargetTypeWhenTheConversionFails) {
    const std::optional<std::any> number = std::any{std::int64_t{5}};
    auto error = expectStringError([&] { corvalo::unwrapCast<std::string>(number, "not text"); });
    EXPECT_EQ(error.description(), "OptionalError.nilValue of String - not text");
    EXPECT_EQ(error.file(), kThisFile);

    // An absent value fails on the wrapped type, before any conversion.
    try {
        corvalo::unwrapCast<std::string>(std::optional<std::int64_t>{});
        FAIL() << "nothing was raised";
    } catch (const AnyOptionalError& absent) {
        EXPECT_EQ(absent.typeName(), "Int");
    }

    EXPECT_EQ(corvalo::unwrapCast<std::int64_t>(number), 5);
    const std::optional<std::variant<std::int64_t, std::string>> either = std::string{"x"};
    EXPECT_EQ(corvalo::unwrapCast<std::string>(either), "x");
    EXPECT_THROW(corvalo::unwrapCast<std::int64_t>(either), OptionalError<std::int64_t>);
    EXPECT_EQ(corvalo::unwrapCast<std::string>(std::optional<std::string>{"same"}), "same");
    EXPECT_THROW(corvalo::unwrapCast<std::string>(std::optional<double>{1.0}),
                 OptionalError<std::string>);
}

TEST(OptionalUnwrap, UnwrapCastFollowsTheDynamicTypeOfObjects) {
    std::shared_ptr<Shape> shape = std::make_shared<Circle>();
    std::shared_ptr<Circle> circle = corvalo::unwrapCast<Circle>(shape);
    EXPECT_EQ(circle->radius, 3);
    EXPECT_THROW(corvalo::unwrapCast<Square>(shape), OptionalError<Square>);
    EXPECT_EQ(corvalo::unwrapCast<Circle>(shape.get()), circle.get());
}

TEST(OptionalUnwrapDeathTest, FatalFormsStopWithFileLineAndMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<int> absent;
    EXPECT_EQ(corvalo::unwrapOrFatalError(std::optional<int>{1}, "checked"), 1);
    EXPECT_DEATH(corvalo::unwrapOrFatalError(absent, "was checked"),
                 "Corvalo/tests/OptionalUnwrapTests\\.cpp:[0-9]+ - was checked");
    const std::optional<std::any> text = std::any{std::string{"t"}};
    EXPECT_EQ(corvalo::unwrapCastOrFatalError<std::string>(text, "checked"), "t");
    EXPECT_DEATH(corvalo::unwrapCastOrFatalError<std::int64_t>(text, "not a number"),
                 "OptionalUnwrapTests\\.cpp:[0-9]+ - not a number");
}

TEST(OptionalUnwrap, OptionalFlagsDifferOnlyWhenAbsent) {
    struct Case {
        std::optional<bool> flag;
        bool ifFalse;
        bool ifTrue;
    };
    for (const auto& [flag, ifFalse, ifTrue] :
         {Case{true, true, true}, Case{false, false, false}, Case{std::nullopt, false, true}}) {
        EXPECT_EQ(corvalo::nilIsFalse(flag), ifFalse);
        EXPECT_EQ(corvalo::nilIsTrue(flag), ifTrue);
    }
}

namespace inner {
template <class T>
struct Box {};
}  // namespace inner

TEST(TypeName, IsThePlainUnqualifiedName) {
    EXPECT_EQ(corvalo::typeName<std::string>(), "String");
    EXPECT_EQ(corvalo::typeName<std::int64_t>(), "Int");
    EXPECT_EQ(corvalo::typeName<bool>(), "Bool");
    EXPECT_EQ(corvalo::typeName<double>(), "Double");
    EXPECT_EQ(corvalo::typeName<std::vector<std::string>>(), "Array<String>");
    EXPECT_EQ(corvalo::typeName<Circle>(), "Circle");
    EXPECT_EQ(corvalo::typeName<inner::Box<Circle>>(), "Box<Circle>");
}

}  // namespace
