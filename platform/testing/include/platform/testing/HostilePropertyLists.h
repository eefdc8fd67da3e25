#pragma once

// Property-list files that other tools, damaged disks or an attacker may leave where a program
// reads its preferences or a bundle's Info.plist. Each holds the entry "good" = "kept" beside
// the hostile part, so a reader that drops only what it cannot hold still has it.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

// Assembles a binary property list from raw objects (marker and contents), with 4-byte object
// references and offsets.
class BinaryPlistBuilder {
public:
    // Adds an object; returns its number.
    std::uint32_t add(std::string object) {
        objects_.push_back(std::move(object));
        return static_cast<std::uint32_t>(objects_.size() - 1);
    }
    static std::string reference(std::uint32_t number) {
        std::string bytes;
        for (int shift : {24, 16, 8, 0}) bytes += static_cast<char>((number >> shift) & 0xFF);
        return bytes;
    }
    static std::string ascii(const std::string& text) {
        return static_cast<char>(0x50 | text.size()) + text;  // texts below 15 bytes
    }
    // A dictionary of the given key and value objects.
    static std::string dictionary(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
        std::string bytes(1, static_cast<char>(0xD0 | entries.size()));
        for (const auto& entry : entries) bytes += reference(entry.first);
        for (const auto& entry : entries) bytes += reference(entry.second);
        return bytes;
    }
    std::string finish(std::uint32_t top) const {
        std::string bytes = "bplist00";
        std::vector<std::uint32_t> offsets;
        for (const auto& object : objects_) {
            offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
            bytes += object;
        }
        const auto table = static_cast<std::uint64_t>(bytes.size());
        for (auto offset : offsets) bytes += reference(offset);
        bytes += std::string(6, '\0');
        bytes += '\x04';
        bytes += '\x04';
        const auto big = [&](std::uint64_t value) {
            for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
        };
        big(objects_.size());
        big(top);
        big(table);
        return bytes;
    }

private:
    std::vector<std::string> objects_;
};

struct HostilePropertyList {
    const char* what;
    std::string bytes;
    // Whether the hostile entry "other" survives beside "good" (a value both read and written).
    bool otherSurvives;
};

// A binary dictionary {good: "kept", other: <object>} around a raw object.
inline std::string binaryWithOther(const std::string& other) {
    BinaryPlistBuilder plist;
    const auto good = plist.add(BinaryPlistBuilder::ascii("good"));
    const auto kept = plist.add(BinaryPlistBuilder::ascii("kept"));
    const auto otherKey = plist.add(BinaryPlistBuilder::ascii("other"));
    const auto value = plist.add(other);
    const auto top = plist.add(BinaryPlistBuilder::dictionary({{good, kept}, {otherKey, value}}));
    return plist.finish(top);
}

// Starts a binary list with the dictionary {good: "kept", other: <object 4>} as object 3, its
// root; the caller adds object 4 and what follows.
inline std::uint32_t startWithOther(BinaryPlistBuilder& plist) {
    const auto good = plist.add(BinaryPlistBuilder::ascii("good"));
    const auto kept = plist.add(BinaryPlistBuilder::ascii("kept"));
    const auto otherKey = plist.add(BinaryPlistBuilder::ascii("other"));
    return plist.add(BinaryPlistBuilder::dictionary({{good, kept}, {otherKey, 4}}));
}

inline std::string dateObject(double secondsSince2001) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof secondsSince2001);
    __builtin_memcpy(&bits, &secondsSince2001, sizeof bits);
    std::string bytes = "\x33";
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(bits >> shift);
    return bytes;
}

inline std::vector<HostilePropertyList> hostilePropertyLists() {
    std::vector<HostilePropertyList> lists;
    lists.push_back({"a date in 1900", binaryWithOther(dateObject(-3187296000.0)), true});
    lists.push_back({"a date in 2100", binaryWithOther(dateObject(3124137600.0)), true});
    lists.push_back({"a text with a NUL", binaryWithOther(std::string("\x53" "a\0b", 4)), false});
    lists.push_back({"a UID", binaryWithOther(std::string("\x80\x01", 2)), false});
    {
        // A key of UTF-16 text holding U+0000 beside the good entry.
        BinaryPlistBuilder plist;
        const auto good = plist.add(BinaryPlistBuilder::ascii("good"));
        const auto kept = plist.add(BinaryPlistBuilder::ascii("kept"));
        const auto nulKey = plist.add(std::string("\x62\x00\x41\x00\x00", 5));
        const auto value = plist.add("\x09");
        const auto top = plist.add(BinaryPlistBuilder::dictionary({{good, kept}, {nulKey, value}}));
        lists.push_back({"a UTF-16 key holding U+0000", plist.finish(top), false});
    }
    {
        // Arrays 100 000 deep, each holding the next.
        constexpr std::uint32_t depth = 100000;
        BinaryPlistBuilder plist;
        const auto top = startWithOther(plist);
        for (std::uint32_t i = 0; i < depth; ++i) {
            plist.add("\xA1" + BinaryPlistBuilder::reference(5 + i));
        }
        plist.add(std::string("\xA0", 1));
        lists.push_back({"binary arrays 100 000 deep", plist.finish(top), false});
    }
    {
        // An array that refers to itself.
        BinaryPlistBuilder plist;
        const auto top = startWithOther(plist);
        plist.add("\xA2" + BinaryPlistBuilder::reference(4) + BinaryPlistBuilder::reference(4));
        lists.push_back({"a binary array inside itself", plist.finish(top), false});
    }
    {
        // 40 arrays, each holding the next twice: 2^40 values if expanded.
        BinaryPlistBuilder plist;
        const auto top = startWithOther(plist);
        for (std::uint32_t i = 0; i < 40; ++i) {
            plist.add("\xA2" + BinaryPlistBuilder::reference(5 + i) +
                      BinaryPlistBuilder::reference(5 + i));
        }
        plist.add("\x09");
        lists.push_back({"binary arrays shared 2^40 times", plist.finish(top), false});
    }
    {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>good</key><string>kept</string><key>other</key>";
        for (int i = 0; i < 250000; ++i) xml += "<array>";
        for (int i = 0; i < 250000; ++i) xml += "</array>";
        xml += "</dict></plist>";
        lists.push_back({"XML arrays 250 000 deep", std::move(xml), false});
    }
    lists.push_back({"an XML text with a character reference to NUL",
                     "<plist><dict><key>good</key><string>kept</string>"
                     "<key>other</key><string>a&#0;b</string></dict></plist>",
                     false});
    return lists;
}

}  // namespace platform::testing
