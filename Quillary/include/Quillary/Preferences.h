#pragma once

#include <set>
#include <string>
#include <vector>

#include "Corvalo/DefaultsManager.h"
#include "Quillary/SelfCodable.h"
#include "platform/values/Data.h"
#include "platform/desktop/RunningApplication.h"

// The application's preferences, all in its own defaults domain through DefaultsManager.
namespace quillary::preferences {

using BundleIdentifiers = std::set<std::string>;

// "activationShortcut": the shortcut that summons the panel, as property-list coded data;
// absent means no shortcut.
const corvalo::DefaultsManager::Key<SelfCodable, platform::Data>& activationShortcut();
// "tessaly.wendor.favoriteApps" and "tessaly.wendor.hiddenApps": bundle identifiers, stored as
// lists of texts (duplicates collapse on reading); empty by default.
const corvalo::DefaultsManager::KeyWithDefault<BundleIdentifiers, std::vector<std::string>>&
favoriteApps();
const corvalo::DefaultsManager::KeyWithDefault<BundleIdentifiers, std::vector<std::string>>&
hiddenApps();
// "tessaly.wendor.activationPolicy": the policy while no ordinary window is open, as its
// integer; accessory by default. Any integer is taken as a policy.
const corvalo::DefaultsManager::KeyWithDefault<platform::ActivationPolicy, std::int64_t>&
activationPolicy();
// "needsShowingInstructions": whether the onboarding window is still due; true by default.
const corvalo::DefaultsManager::KeyWithDefault<bool>& needsShowingInstructions();
// "tessaly.wendor.releaseChannel": "default" or "staging"; "default" by default.
const corvalo::DefaultsManager::KeyWithDefault<std::string>& releaseChannel();

// The step of preference migration 0: gives a user without a stored shortcut the chord
// Control-Option-Shift. A stored shortcut, even one that cannot be read, is never replaced
// (an unreadable one reads as absent, so it is replaced on the first launch only).
void installDefaultShortcut(corvalo::DefaultsManager& store);

}  // namespace quillary::preferences
