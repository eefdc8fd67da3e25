#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/values/Error.h"

namespace corvalo {

// An error enumeration without payloads that describes itself as its type name, a dot and the
// case name ("EmailError.invalidFormat"). Cases names its enumeration and the texts:
//
//   struct Cases {
//       enum class Case { first, second };
//       static constexpr std::string_view typeName = "SomeError";
//       static constexpr std::string_view names[] = {"first", "second"};  // in case order
//   };
//   using SomeError = CaseNameError<Cases>;
//
// Equal when the cases are equal; the code is the case's position.
template <class Cases>
class CaseNameError : public platform::Error {
public:
    using Case = typename Cases::Case;

    // Implicit, so that a case can be thrown and compared as it is.
    CaseNameError(Case errorCase) : case_(errorCase) {}  // NOLINT(google-explicit-constructor)

    // The case whose name is exactly the text, or none.
    static std::optional<CaseNameError> fromName(std::string_view name) {
        for (std::size_t i = 0; i < std::size(Cases::names); ++i) {
            if (Cases::names[i] == name) {
                return CaseNameError(static_cast<Case>(i));
            }
        }
        return std::nullopt;
    }

    Case errorCase() const { return case_; }
    // The case's name.
    std::string name() const { return std::string(Cases::names[static_cast<std::size_t>(case_)]); }

    std::string description() const override { return std::string(Cases::typeName) + "." + name(); }
    std::string domain() const override { return std::string(Cases::typeName); }
    std::int64_t code() const override { return static_cast<std::int64_t>(case_); }

    friend bool operator==(const CaseNameError& a, const CaseNameError& b) {
        return a.case_ == b.case_;
    }
    friend bool operator==(const CaseNameError& a, Case b) { return a.case_ == b; }

private:
    Case case_;
};

}  // namespace corvalo

// Hashes the case's name.
template <class Cases>
struct std::hash<corvalo::CaseNameError<Cases>> {
    std::size_t operator()(const corvalo::CaseNameError<Cases>& error) const {
        return std::hash<std::string>{}(error.name());
    }
};
