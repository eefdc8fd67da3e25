#include "platform/values/Error.h"

#include <cxxabi.h>

#include <memory>
#include <typeinfo>

namespace platform {

namespace {

std::string demangledName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name{
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free};
    return status == 0 && name ? std::string{name.get()} : std::string{type.name()};
}

}  // namespace

std::string Error::domain() const { return demangledName(typeid(*this)); }

const char* Error::what() const noexcept {
    // Errors are values that get copied freely between threads; a per-thread buffer
    // keeps what() free of shared mutable state.
    thread_local std::string text;
    try {
        text = description();
    } catch (...) {
        text = "platform::Error";
    }
    return text.c_str();
}

std::string describe(const std::exception_ptr& error) {
    if (!error) {
        return "unknown error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace platform
