#pragma once

#include <string>
#include <vector>

namespace platform::xdg {

// Asks the file manager on the bus at the address to show the items (file URIs) selected,
// through org.freedesktop.FileManager1's ShowItems. The request goes only when a program
// owns the name or the bus can start one for it, and its answer is not awaited: the file
// manager may take a while to come up. False when the request could not go.
bool showItemsOverBus(const std::string& address, const std::vector<std::string>& uris);

}  // namespace platform::xdg
