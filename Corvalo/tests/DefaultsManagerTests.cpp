/*
 * Tests for DefaultsManager keys over a UserDefaults domain kept in a temporary directory. A Key
 * reads an optional value and a KeyWithDefault puts its default in place of anything absent or
 * unreadable. A transform converts between the value and its stored form, and coded keys store a
 * binary property list as data. Reads never change what is stored, and an unreadable object is
 * reported by the domain. Writes notify observers registered for the key's name, while a failed
 * conversion writes nothing and notifies no one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corvalo/DefaultsManager.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/testing/TestSupport.h"

namespace {

using corvalo::DefaultsManager;
using platform::Data;
using platform::PropertyListValue;

// Its description prefix "TestError: " shows up in the printed conversion errors that the cases
// expect.
struct TestError : platform::Error {
    explicit TestError(std::string what) : what_(std::move(what)) {}
    std::string description() const override { return "TestError: " + what_; }
    std::string what_;
};

// Encodes as a keyed container with "keyCode" and "characters". Decoding reads the same two keys
// back, and the defaulted == compares the result.
struct Shortcut {
    std::int64_t keyCode = 0;
    std::string characters;
    friend bool operator==(const Shortcut&, const Shortcut&) = default;
    void encode(platform::Encoder& encoder) const {
        auto container = encoder.container();
        container.encode(keyCode, "keyCode");
        container.encode(characters, "characters");
    }
    static Shortcut decode(const platform::Decoder& decoder) {
        const auto container = decoder.container();
        return {container.decode<std::int64_t>("keyCode"),
                container.decode<std::string>("characters")};
    }
};

using IntKey = DefaultsManager::Key<std::int64_t>;
using IntDefaultKey = DefaultsManager::KeyWithDefault<std::int64_t>;
using TextKey = DefaultsManager::Key<std::int64_t, std::string>;
using TextDefaultKey = DefaultsManager::KeyWithDefault<std::int64_t, std::string>;
using ShortcutKey = DefaultsManager::Key<Shortcut, Data>;
using ShortcutDefaultKey = DefaultsManager::KeyWithDefault<Shortcut, Data>;

// A key may leave out the transform only when its value has a property-list form.
template <class V, class S>
concept ConstructibleWithoutTransform = requires { DefaultsManager::Key<V, S>(std::string()); };
template <class V>
concept KeyTypeExists = requires { typename DefaultsManager::Key<V>; };
// A vector of strings has a property-list form, so it needs no transform. Shortcut, stored as
// Data, does need one.
static_assert(ConstructibleWithoutTransform<std::vector<std::string>, std::vector<std::string>>);
static_assert(!ConstructibleWithoutTransform<Shortcut, Data>);
// A map with int keys has no Key type at all.
static_assert(!KeyTypeExists<std::map<int, std::string>>);
static_assert(std::is_constructible_v<ShortcutKey, std::string, ShortcutKey::Transform>);

// Stored as text: "none" reads as nothing, "bad" fails; 0 is stored as nothing, negatives fail.
DefaultsManager::Transform<std::int64_t, std::string> textTransform(int* setCalls = nullptr) {
    return {[](const std::string& text) -> std::optional<std::int64_t> {
                if (text == "none") return std::nullopt;
                if (text == "bad") throw TestError("cannot parse");
                return std::stoll(text);
            },
            [setCalls](const std::int64_t& value) -> std::optional<std::string> {
                if (setCalls) ++*setCalls;
                if (value < 0) throw TestError("negative");
                if (value == 0) return std::nullopt;
                return std::to_string(value);
            }};
}

class DefaultsStoreTest : public testing::Test {
protected:
    platform::testing::TemporaryDirectory directory;
    // Each test gets a fresh domain file, and the store is made over it.
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(directory.path(), "com.corvalo.store");
    std::shared_ptr<DefaultsManager> store = DefaultsManager::create(defaults);

    // put and stored go straight to UserDefaults, bypassing the keys and their transforms.
    void put(const std::string& name, std::optional<PropertyListValue> value) {
        defaults->set(name, std::move(value));
    }
    std::optional<PropertyListValue> stored(const std::string& name) {
        return defaults->object(name);
    }
};

TEST_F(DefaultsStoreTest, ReadRules) {
    const Shortcut fallback{49, " "};
    const IntKey number("number");
    const IntDefaultKey numberWithDefault("number", 42);
    const TextKey text("text", textTransform());
    const TextDefaultKey textWithDefault("text", 42, textTransform());
    const auto shortcut = ShortcutKey::autoCodingValueWithKey("shortcut");
    const auto shortcutWithDefault = ShortcutDefaultKey::autoCodingValueWithKey("shortcut", fallback);
    const std::string nilLine =
        "Error converting stored data for key: OptionalError.nilValue of Int - Transform provided "
        "nil Optional\n";
    const std::string corruptLine =
        "Error converting stored data for key: DecodingError.dataCorrupted: The given data was not "
        "a valid property list. The data is not a valid property list. Coding path: (top level).\n";

    // A stored object a key cannot read is told to the domain, once for each value; the file
    // holding it is kept aside before the next case's write, so each takes the next copy.
    const auto unreadable = [this](const std::string& key, const std::string& copy) {
        return "Preferences file " + defaults->filePath().string() + ": the setting \"" + key +
               "\" cannot be read and counts as unset. The file will be kept as "
               "com.corvalo.store.plist." + copy + " before it is written again.\n";
    };

    struct Case {
        const char* what;
        std::string name;
        std::optional<PropertyListValue> object;
        std::function<std::string()> read;  // both reads, as text
        std::string expected;
        std::string printed;
    };
    // Gives a closure whose text is "<plain value or absent> / <value with default>".
    const auto both = [this](const auto& key, const auto& keyWithDefault) {
        return [=, this] {
            const auto plain = store->getValue(key);
            const auto withDefault = store->getValue(keyWithDefault);
            return (plain ? std::to_string(*plain) : std::string("absent")) + " / " +
                   std::to_string(withDefault);
        };
    };
    // Reports "default" when the read with a default equals the fallback. The encoded Shortcut{3,
    // "c"} differs from the fallback, so a good read shows "stored".
    const auto shortcuts = [&, this] {
        const auto plain = store->getValue(shortcut);
        return std::string(plain ? "stored" : "absent") + " / " +
               (store->getValue(shortcutWithDefault) == fallback ? "default" : "stored");
    };
    const Data encoded = platform::PropertyListEncoder().encode(Shortcut{3, "c"});
    // When both reads fail, the conversion error is printed for each read but the unreadable
    // notice only once, by the first read that fails. In "get answers nothing" only the read with
    // a default prints, so its nil line comes before the notice.
    const Case cases[] = {
        {"never written", "number", std::nullopt, both(number, numberWithDefault),
         "absent / 42", ""},
        {"another type stored", "number", PropertyListValue("7"), both(number, numberWithDefault),
         "absent / 42", unreadable("number", "damaged")},
        {"a real is no integer", "number", PropertyListValue(7.0),
         both(number, numberWithDefault), "absent / 42", unreadable("number", "damaged-2")},
        {"stored", "number", PropertyListValue(7), both(number, numberWithDefault), "7 / 7", ""},
        {"get converts", "text", PropertyListValue("17"), both(text, textWithDefault),
         "17 / 17", ""},
        // Nothing is no failure where there is no default.
        {"get answers nothing", "text", PropertyListValue("none"), both(text, textWithDefault),
         "absent / 42", nilLine + unreadable("text", "damaged-3")},
        {"get fails", "text", PropertyListValue("bad"), both(text, textWithDefault),
         "absent / 42",
         "Error converting stored data for key: TestError: cannot parse\n" +
             unreadable("text", "damaged-4") +
             "Error converting stored data for key: TestError: cannot parse\n"},
        {"stored object of another type than the transform's", "text", PropertyListValue(17),
         both(text, textWithDefault), "absent / 42", unreadable("text", "damaged-5")},
        {"coded value", "shortcut", PropertyListValue(encoded), shortcuts, "stored / stored", ""},
        {"a string under a coded key", "shortcut", PropertyListValue("x"), shortcuts,
         "absent / default", unreadable("shortcut", "damaged-6")},
        {"data that is no property list", "shortcut", PropertyListValue(Data{1, 2, 3}), shortcuts,
         "absent / default", corruptLine + unreadable("shortcut", "damaged-7") + corruptLine},
    };
    for (const auto& c : cases) {
        put(c.name, c.object);
        testing::internal::CaptureStdout();
        const std::string result = c.read();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
        // Each case also checks that reading left the stored object exactly as it was put.
        EXPECT_EQ(stored(c.name), c.object) << c.what << ": a read must not change what is stored";
    }
}

TEST_F(DefaultsStoreTest, WriteRules) {
    struct Case {
        const char* what;
        std::function<void()> write;
        std::optional<PropertyListValue> before;
        std::optional<PropertyListValue> after;
        std::vector<std::string> observed;
        std::string printed;
    };
    const std::string name = "written";
    // All four keys share the name "written". One observer registered on `number` therefore sees
    // writes made through any of them.
    const IntKey number(name);
    const TextKey text(name, textTransform());
    const TextDefaultKey textWithDefault(name, 42, textTransform());
    const DefaultsManager::Key<std::string> words(name);
    const Case cases[] = {
        {"a value is stored as itself", [&] { store->setValue(5, number); }, std::nullopt,
         PropertyListValue(5), {"5"}, ""},
        {"absent removes", [&] { store->setValue(std::nullopt, number); }, PropertyListValue(5),
         std::nullopt, {"absent"}, ""},
        {"set converts", [&] { store->setValue(12, text); }, std::nullopt,
         PropertyListValue("12"), {"12"}, ""},
        {"set answering nothing removes and still notifies", [&] { store->setValue(0, text); },
         PropertyListValue("12"), std::nullopt, {"0"}, ""},
        {"a failing set writes nothing and notifies nobody", [&] { store->setValue(-1, text); },
         PropertyListValue("12"), PropertyListValue("12"), {},
         "Error converting value for key Key<Int, String>(rawValue: \"written\", transform: "
         "present) to data: TestError: negative\n"},
        {"a write with a default writes as its key", [&] { store->setValue(9, textWithDefault); },
         std::nullopt, PropertyListValue("9"), {"9"}, ""},
        {"a value the domain cannot hold is refused like a failing set",
         [&] { store->setValue(std::string("\xff"), words); }, PropertyListValue(1),
         PropertyListValue(1), {},
         "Error converting value for key Key<String, String>(rawValue: \"written\", transform: "
         "none) to data: PropertyListError: A string is not valid UTF-8.\n"},
    };
    std::vector<std::string> observed;
    // Notifications are registered statically, by key name, once for all cases, and are removed at
    // the end.
    const auto handle = DefaultsManager::registerNotifications(
        number, [&](std::optional<std::int64_t> v) {
            observed.push_back(v ? std::to_string(*v) : "absent");
        });
    for (const auto& c : cases) {
        put(name, c.before);
        // Cleared after put, so only the write under test is counted.
        observed.clear();
        testing::internal::CaptureStdout();
        // The observer gets the value that was written, not a reread. Writing 0 through text
        // removes the entry but still delivers 0.
        c.write();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_EQ(stored(name), c.after) << c.what;
        EXPECT_EQ(observed, c.observed) << c.what;
    }
    DefaultsManager::deregisterNotifications(handle);
}

TEST_F(DefaultsStoreTest, ResetWritesTheDefaultInItsStoredForm) {
    const TextDefaultKey key("resettable", 42, textTransform());
    std::vector<std::int64_t> observed;
    const auto handle = DefaultsManager::registerNotifications(
        key, [&](std::int64_t v) { observed.push_back(v); });
    // The observer sees 7 from this set and 42 from the reset.
    store->setValue(7, key);
    // reset writes the default through the transform, so "42" is stored, and it returns the
    // default.
    EXPECT_EQ(store->reset(key), 42);
    EXPECT_EQ(stored("resettable"), PropertyListValue("42"));
    EXPECT_EQ(observed, (std::vector<std::int64_t>{7, 42}));
    EXPECT_EQ(store->defaultValue(key), 42);
    store->setValue(8, key);
    // defaultValue answers from the key alone.
    EXPECT_EQ(store->defaultValue(key), 42) << "the default ignores what is stored";
    DefaultsManager::deregisterNotifications(handle);
}

TEST_F(DefaultsStoreTest, RemovalThroughAKeyWithDefaultSkipsTheTransform) {
    int setCalls = 0;
    const TextDefaultKey key("removable", 42, textTransform(&setCalls));
    put("removable", PropertyListValue("5"));
    std::vector<std::string> observed;
    // The second key has the same name but no default, and std::nullopt for its transform.
    const auto plain = DefaultsManager::registerNotifications(
        TextKey("removable", std::nullopt), [&](std::optional<std::int64_t> v) {
            observed.push_back(v ? "plain " + std::to_string(*v) : "plain absent");
        });
    const auto withDefault = DefaultsManager::registerNotifications(
        key, [&](std::int64_t v) { observed.push_back("default " + std::to_string(v)); });
    store->removeValue(key);
    EXPECT_EQ(stored("removable"), std::nullopt);
    EXPECT_EQ(setCalls, 0);
    // Removal notifies only the observer without a default, with absent. The observer with a
    // default is not called, and setCalls shows the set transform never ran.
    EXPECT_EQ(observed, std::vector<std::string>{"plain absent"});
    DefaultsManager::deregisterNotifications(plain);
    DefaultsManager::deregisterNotifications(withDefault);
}

TEST_F(DefaultsStoreTest, CodedValuesAreBinaryPropertyListsSharedByKeysOfTheSameName) {
    const auto writer = ShortcutKey::autoCodingValueWithKey("activation");
    // A key made by propertyListCoded reads what autoCodingValueWithKey wrote under the same name.
    const auto reader = ShortcutDefaultKey::propertyListCoded("activation", Shortcut{});
    store->setValue(Shortcut{12, "q"}, writer);
    const auto object = stored("activation");
    ASSERT_TRUE(object && object->data());
    EXPECT_EQ(platform::parsePropertyList(*object->data()),
              PropertyListValue(platform::PropertyListDictionary{{"keyCode", 12},
                                                                 {"characters", "q"}}));
    EXPECT_EQ(store->getValue(reader), (Shortcut{12, "q"}));

    // The file holding it is read by an independent reader.
    const auto result = platform::testing::runPython(
        "import plistlib, sys\n"
        "top = plistlib.load(open(sys.argv[1], 'rb'), fmt=plistlib.FMT_BINARY)\n"
        "inner = plistlib.loads(top['activation'], fmt=plistlib.FMT_BINARY)\n"
        "print(inner['keyCode'], inner['characters'])\n",
        {defaults->filePath().string()});
    EXPECT_EQ(result.output, "12 q\n");
}

TEST_F(DefaultsStoreTest, KeyConstructionAndKeyedAccess) {
    // fromRawValue cannot build a key with a default, because it has no default value to give it.
    EXPECT_FALSE(IntDefaultKey::fromRawValue("name"));
    ASSERT_TRUE(IntKey::fromRawValue("name"));
    EXPECT_EQ(IntKey::fromRawValue("name")->rawValue(), "name");
    const auto transformed = IntDefaultKey("count", 3).withTransform(nullptr, nullptr);
    EXPECT_EQ(transformed.rawValue(), "count");
    EXPECT_EQ(transformed.defaultValue(), 3);
    // Passing two nullptr functions still counts as having a transform.
    EXPECT_TRUE(transformed.transform.has_value());

    const DefaultsManager::KeyWithDefault<std::vector<std::string>> favorites("favorites", {});
    DefaultsManager& s = *store;
    // The subscript gives a proxy: assignment writes, modify reads, edits and writes back, and get
    // reads.
    s[favorites] = std::vector<std::string>{"a"};
    s[favorites].modify([](std::vector<std::string>& list) { list.push_back("b"); });
    EXPECT_EQ(s[favorites].get(), (std::vector<std::string>{"a", "b"}));
    // A change abandoned by an error is written back all the same.
    EXPECT_THROW(s[favorites].modify([](std::vector<std::string>& list) {
        list.push_back("c");
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    // The array keeps "c", from the modify that threw.
    EXPECT_EQ(stored("favorites"), PropertyListValue(platform::PropertyListArray{"a", "b", "c"}));

    const IntKey plain("plain");
    s[plain] = 4;
    // Converting the proxy to an optional reads the stored value.
    EXPECT_EQ(std::optional<std::int64_t>(s[plain]), 4);
    // Assigning nothing through the proxy removes the entry.
    s[plain] = std::nullopt;
    EXPECT_EQ(stored("plain"), std::nullopt);
}

TEST_F(DefaultsStoreTest, BindingsReadAndWriteThroughTheStore) {
    const DefaultsManager::KeyWithDefault<bool> flag("needsShowingInstructions", true);
    const DefaultsManager::Key<std::string> channel("releaseChannel");
    auto flagBinding = store->binding(flag);
    auto channelBinding = store->binding(channel);
    // With nothing stored, the binding returns the key's default.
    EXPECT_TRUE(flagBinding.get());
    flagBinding.set(false);
    EXPECT_EQ(stored("needsShowingInstructions"), PropertyListValue(false));
    channelBinding.set("staging");
    EXPECT_EQ(channelBinding.get(), "staging");
    // Setting nothing through the binding removes the stored object.
    channelBinding.set(std::nullopt);
    EXPECT_EQ(stored("releaseChannel"), std::nullopt);
}

}  // namespace
