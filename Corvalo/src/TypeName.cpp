#include "Corvalo/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <regex>

namespace corvalo {

std::string plainTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled{
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free};
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Qualifiers also appear inside template arguments, so every one of them goes.
    static const std::regex qualifier{R"((\(anonymous namespace\)|[A-Za-z_][A-Za-z0-9_]*)::)"};
    return std::regex_replace(name, qualifier, "");
}

}  // namespace corvalo
