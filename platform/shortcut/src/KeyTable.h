#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/Event.h"

namespace platform::keytable {

// The key of a US keyboard that types this character unshifted (letters in lower case).
std::optional<KeyCode> keyCodeForCharacter(std::string_view character);
// What that key types unshifted, for keys that type something visible.
std::optional<std::string> characterForKeyCode(KeyCode keyCode);
// The symbol of a key that types nothing visible (Escape, Return, arrows, ...).
std::optional<std::string> symbolForKeyCode(KeyCode keyCode);
// The key a key symbol names (⎋ ↩ ⇥ ⌫).
std::optional<KeyCode> keyCodeForSymbol(std::string_view symbol);

}  // namespace platform::keytable
