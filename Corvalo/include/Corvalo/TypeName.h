#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace corvalo {

// The plain, unqualified name of a type, as messages show it to people: "String", "Int",
// "Array<String>", a class's own name without its namespaces. Specialise TypeName for a type
// whose compiler name reads badly.
template <class T>
struct TypeName;

// The demangled name of a type with every namespace and enclosing-class qualifier removed.
std::string plainTypeName(const std::type_info& type);

template <class T>
std::string typeName() {
    return TypeName<T>::name();
}

template <class T>
struct TypeName {
    static std::string name() { return plainTypeName(typeid(T)); }
};

#define CORVALO_PLAIN_TYPE_NAME(type, text)        \
    template <>                                    \
    struct TypeName<type> {                        \
        static std::string name() { return text; } \
    }

CORVALO_PLAIN_TYPE_NAME(bool, "Bool");
CORVALO_PLAIN_TYPE_NAME(std::int8_t, "Int8");
CORVALO_PLAIN_TYPE_NAME(std::int16_t, "Int16");
CORVALO_PLAIN_TYPE_NAME(std::int32_t, "Int32");
CORVALO_PLAIN_TYPE_NAME(std::int64_t, "Int");
CORVALO_PLAIN_TYPE_NAME(std::uint8_t, "UInt8");
CORVALO_PLAIN_TYPE_NAME(std::uint16_t, "UInt16");
CORVALO_PLAIN_TYPE_NAME(std::uint32_t, "UInt32");
CORVALO_PLAIN_TYPE_NAME(std::uint64_t, "UInt");
CORVALO_PLAIN_TYPE_NAME(float, "Float");
CORVALO_PLAIN_TYPE_NAME(double, "Double");
CORVALO_PLAIN_TYPE_NAME(std::string, "String");

#undef CORVALO_PLAIN_TYPE_NAME

template <class T>
struct TypeName<std::optional<T>> {
    static std::string name() { return "Optional<" + typeName<T>() + ">"; }
};

template <class T>
struct TypeName<std::vector<T>> {
    static std::string name() { return "Array<" + typeName<T>() + ">"; }
};

template <class K, class V>
struct TypeName<std::map<K, V>> {
    static std::string name() { return "Dictionary<" + typeName<K>() + ", " + typeName<V>() + ">"; }
};

template <class K, class V>
struct TypeName<std::unordered_map<K, V>> {
    static std::string name() { return "Dictionary<" + typeName<K>() + ", " + typeName<V>() + ">"; }
};

}  // namespace corvalo
