#include "Corvalo/RandomText.h"

#include <sstream>

#include "platform/values/Utf8.h"

namespace corvalo {

namespace {

constexpr std::string_view kFillerText =
    "et fessa ines corbel nostra ad talus vel calor sed pelix locun ad tomas rivaldo in ad "
    "somme sed cum sepor sed vel et ferox palut cum per oskar tamaro per pilum per olim "
    "nostra ferra sed marta velloni lentis essa aut piet oranda vorta nadia pellari aut vel "
    "sed capra aut mintu magnis sed et veni et nudo valo per ubrin hosta celer tamen et vel "
    "in ex nostra essa sed ovem aut lucia fernet duro frago lusca quel tindo per pax ex molin "
    "perra vel miran quel ex ex grinda tervis nostra sollo nemo lorem ostra in spera seltis "
    "vantur ipsa vel vel corvis lorem lumis quoris cardo nostra cum unda elsa marquand mela "
    "nisi bruno sildaner in ad essa gravo et ex tanor nostra aut silum pradis cum ex in dorsa "
    "mundi vexa fidra varo brevis orvel ardo quel per abra ambre essa aut daro essa per in et "
    "tacet per orim lorem nectis ad ultan vel unda iter vel et selva tunda essa amnis nostra "
    "essa";

}  // namespace

const std::vector<std::string>& fillerWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        std::istringstream stream{std::string(kFillerText)};
        for (std::string word; std::getline(stream, word, ' ');) {
            if (!word.empty()) {
                list.push_back(word);
            }
        }
        return list;
    }();
    return words;
}

std::string randomWords(std::int64_t count) {
    SystemRandomNumberGenerator generator;
    return randomWords(count, generator);
}

std::vector<std::string> characterPool(const platform::CharacterSet& characters) {
    const platform::Data bitmap = characters.bitmapRepresentation();
    std::vector<std::string> pool;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        if (bitmap.bytes()[c / 8] & (1u << (c % 8))) {
            pool.push_back(platform::utf8Encoded(c));
        }
    }
    return pool;
}

std::string randomString(std::int64_t length, const platform::CharacterSet& characters) {
    SystemRandomNumberGenerator generator;
    return randomString(length, characters, generator);
}

std::string indentLines(std::string_view text, std::string_view prefix) {
    std::string result(prefix);
    for (char c : text) {
        result += c;
        if (c == '\n') {
            result += prefix;
        }
    }
    return result;
}

}  // namespace corvalo
