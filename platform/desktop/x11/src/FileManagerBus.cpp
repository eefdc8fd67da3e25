#include "FileManagerBus.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform::xdg {

namespace {

constexpr const char* serviceName = "org.freedesktop.FileManager1";
constexpr const char* objectPath = "/org/freedesktop/FileManager1";
constexpr const char* interfaceName = "org.freedesktop.FileManager1";
// The bus daemon answers its own questions at once; this only bounds a stuck bus.
constexpr std::uint64_t busTimeoutMicroseconds = 2'000'000;

struct BusClose {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct ErrorFree {
    void operator()(sd_bus_error* error) const { sd_bus_error_free(error); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// A reply from the bus daemon itself, or null.
Message askDaemon(sd_bus* bus, const char* method, const char* types, const char* argument) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::unique_ptr<sd_bus_error, ErrorFree> errorGuard{&error};
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", method, &error, &reply, types, argument) < 0) {
        return nullptr;
    }
    return Message{reply};
}

bool nameIsServed(sd_bus* bus) {
    if (Message reply = askDaemon(bus, "NameHasOwner", "s", serviceName)) {
        int owned = 0;
        if (sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned) return true;
    }
    Message reply = askDaemon(bus, "ListActivatableNames", nullptr, nullptr);
    if (!reply) return false;
    char** names = nullptr;
    if (sd_bus_message_read_strv(reply.get(), &names) < 0 || !names) return false;
    bool found = false;
    for (char** name = names; *name; ++name) {
        if (std::string_view{*name} == serviceName) found = true;
        std::free(*name);
    }
    std::free(names);
    return found;
}

}  // namespace

bool showItemsOverBus(const std::string& address, const std::vector<std::string>& uris) {
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return false;
    Bus bus{raw};
    if (sd_bus_set_address(bus.get(), address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus.get(), 1) < 0 ||
        sd_bus_set_method_call_timeout(bus.get(), busTimeoutMicroseconds) < 0 ||
        sd_bus_start(bus.get()) < 0) {
        return false;
    }
    if (!nameIsServed(bus.get())) return false;

    sd_bus_message* rawMessage = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &rawMessage, serviceName, objectPath,
                                       interfaceName, "ShowItems") < 0) {
        return false;
    }
    Message message{rawMessage};
    std::vector<char*> items;
    for (const std::string& uri : uris) items.push_back(const_cast<char*>(uri.c_str()));
    items.push_back(nullptr);
    if (sd_bus_message_append_strv(message.get(), items.data()) < 0 ||
        sd_bus_message_append(message.get(), "s", "") < 0 ||
        sd_bus_message_set_expect_reply(message.get(), 0) < 0 ||
        sd_bus_send(bus.get(), message.get(), nullptr) < 0) {
        return false;
    }
    return sd_bus_flush(bus.get()) >= 0;
}

}  // namespace platform::xdg
