#include "Corvalo/Censor.h"

#include <ostream>
#include <string_view>
#include <vector>

#include "platform/values/Graphemes.h"

namespace corvalo {

namespace {

std::string stars(std::size_t count) { return std::string(count, '*'); }

}  // namespace

std::string Censor::masked() const {
    switch (level) {
        case Level::complete:
            return "***";
        case Level::allowCharCount:
            return stars(platform::graphemeCount(rawValue));
        case Level::firstAndLastRevealedNoCharCount:
        case Level::firstAndLastRevealedAndCharCount: {
            const std::vector<std::string_view> characters = platform::graphemes(rawValue);
            if (characters.size() < 5) {
                return "***";
            }
            const std::size_t middle =
                level == Level::firstAndLastRevealedNoCharCount ? 3 : characters.size() - 2;
            return std::string(characters.front()) + stars(middle) + std::string(characters.back());
        }
    }
    return "***";
}

std::ostream& operator<<(std::ostream& stream, const Censor& censor) {
    return stream << censor.masked();
}

void PrintTo(const Censor& censor, std::ostream* stream) { *stream << censor.debugDescription(); }

}  // namespace corvalo
