#pragma once

#include <cstdio>
#include <string>

namespace quillary::bench {

// printf's formatting into a string.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, pattern, values...)), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

// How a line of the report says whether a target was met.
inline std::string verdict(bool met) { return met ? "met" : "NOT MET"; }

// What the bench is doing now, on its standard error.
inline void progress(const std::string& text) { std::fprintf(stderr, "bench: %s\n", text.c_str()); }

}  // namespace quillary::bench
