#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <variant>

#include "Corvalo/MultiError.h"
#include "Corvalo/SimpleError.h"
#include "Corvalo/TypedWrappingError.h"

namespace {

using corvalo::SimpleError;

TEST(SimpleError, EqualityAndHashingCoverEveryField) {
    const SimpleError base{"x", std::nullopt, 7, "f()", "a"};
    const SimpleError variants[] = {
        {"y", std::nullopt, 7, "f()", "a"}, {"x", "hint", 7, "f()", "a"},
        {"x", std::nullopt, 8, "f()", "a"}, {"x", std::nullopt, 7, "g()", "a"},
        {"x", std::nullopt, 7, "f()", "b"},
    };
    EXPECT_EQ(base, (SimpleError{"x", std::nullopt, 7, "f()", "a"}));
    std::unordered_set<SimpleError> set{base};
    for (const auto& other : variants) {
        EXPECT_NE(base, other) << other.debugDescription();
        set.insert(other);
    }
    // Distinct values hash apart here, and the equal one hashes alike.
    EXPECT_EQ(set.size(), 6u);
    EXPECT_EQ(std::hash<SimpleError>{}(base),
              std::hash<SimpleError>{}(SimpleError{"x", std::nullopt, 7, "f()", "a"}));
    // The suggestion's presence is hashed, not only its text.
    EXPECT_NE(std::hash<SimpleError>{}(SimpleError{"x", "", 7, "f()", "a"}),
              std::hash<SimpleError>{}(base));
}

TEST(SimpleError, MadeHereCarriesTheProjectRelativePosition) {
    const SimpleError error{"broken"};
    const auto line = __LINE__ - 1;
    EXPECT_EQ(error.file, "Corvalo/tests/ErrorValuesTests.cpp");
    EXPECT_EQ(error.line, line);
    EXPECT_NE(error.function.find("TestBody"), std::string::npos);
    EXPECT_EQ(error.recoverySuggestion(),
              "Please provide the developer with a screenshot of this error. "
              "Corvalo/tests/ErrorValuesTests.cpp:" +
                  std::to_string(line) + " " + error.function);
}

TEST(MultiError, KeepsItsElementsAndCanBeThrownAndCaughtAsOne) {
    corvalo::MultiError error{std::make_exception_ptr(std::runtime_error{"a"})};
    error.errors.push_back(std::make_exception_ptr(SimpleError{"b"}));
    try {
        throw error;
    } catch (const platform::Error& caught) {
        EXPECT_EQ(caught.description(), "MultiError: There were 2 errors");
        const auto& multi = dynamic_cast<const corvalo::MultiError&>(caught);
        EXPECT_THROW(std::rethrow_exception(multi.errors.at(1)), SimpleError);
    }
}

TEST(MultiError, AnEmptyElementReadsAsAnUnknownError) {
    const corvalo::MultiError error{std::exception_ptr{}};
    EXPECT_EQ(error.errorDescription(), "Unknown Error Description");
    EXPECT_EQ(error.debugDescription(),
              "MultiError: There were 1 errors: Error Domain=unknown error Code=1 \"The operation "
              "couldn\u2019t be completed. (unknown error error 1.)\"");
}

// An adopter whose context is the operation that failed.
struct StoreError : corvalo::TypedWrappingError<StoreError, std::string> {
    static inline int made = 0;
    std::exception_ptr underlying;
    std::string operation;

    static StoreError wrapping(std::exception_ptr error) {
        ++made;
        StoreError wrapped;
        wrapped.underlying = std::move(error);
        return wrapped;
    }
    static StoreError wrap(std::exception_ptr error, std::string context) {
        StoreError wrapped = wrapping(std::move(error));
        wrapped.operation = std::move(context);
        return wrapped;
    }
    std::string description() const override { return "StoreError: " + operation; }
};

// An adopter with the empty context, which gets wrap() for free.
struct PlainError : corvalo::TypedWrappingError<PlainError> {
    std::exception_ptr underlying;
    static PlainError wrapping(std::exception_ptr error) {
        PlainError wrapped;
        wrapped.underlying = std::move(error);
        return wrapped;
    }
    std::string description() const override { return "PlainError"; }
};

TEST(TypedWrappingError, CaptureAnyErrorWrapsForeignErrorsOnly) {
    EXPECT_EQ(StoreError::captureAnyError([] { return 5; }), 5);

    StoreError::made = 0;
    try {
        StoreError::captureAnyError([]() -> int { throw std::runtime_error{"io"}; });
        FAIL() << "nothing was raised";
    } catch (const StoreError& error) {
        EXPECT_EQ(StoreError::made, 1);
        EXPECT_EQ(error.operation, "");
        EXPECT_THROW(std::rethrow_exception(error.underlying), std::runtime_error);
    }

    const StoreError::ContextMaker context = [](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return std::string{"writing: "} + e.what();
        }
    };
    try {
        StoreError::captureAnyError(context, [] { throw std::runtime_error{"io"}; });
        FAIL() << "nothing was raised";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.operation, "writing: io");
    }

    // An error of the adopting type passes through without either constructor.
    StoreError::made = 0;
    StoreError own;
    own.operation = "own";
    try {
        StoreError::captureAnyError(context, [&] { throw own; });
        FAIL() << "nothing was raised";
    } catch (const StoreError& error) {
        EXPECT_EQ(StoreError::made, 0);
        EXPECT_EQ(error.operation, "own");
    }

    EXPECT_THROW(PlainError::captureAnyError([] { throw 42; }), PlainError);
    PlainError fromContext = PlainError::wrap(std::make_exception_ptr(1), std::monostate{});
    EXPECT_TRUE(fromContext.underlying);
}

}  // namespace
