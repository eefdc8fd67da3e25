#pragma once

#include <cstdint>
#include <optional>

#include "Corvalo/RawRepEquatable.h"
#include "platform/values/FrameworkErrorCodes.h"

namespace corvalo {

// The integer code of an error object, comparable with plain integers in either order
// (`NSErrorCodes{error.code()} == 4`) and convertible into the frameworks' typed codes.
struct NSErrorCodes : RawRepEquatable<NSErrorCodes> {
    std::int64_t rawValue = 0;

    NSErrorCodes(std::int64_t rawValue) : rawValue(rawValue) {}

    friend bool operator==(const NSErrorCodes&, const NSErrorCodes&) = default;

    platform::URLError::Code asURLErrorCode() const { return {rawValue}; }
    platform::CocoaError::Code asCoreDataCode() const { return {rawValue}; }
    platform::CocoaError::Code asCocoaErrorCode() const { return {rawValue}; }
    // These two frameworks have unsigned codes: a negative code has no counterpart there.
    std::optional<platform::MTLCommandBufferError::Code> asMetalCode() const {
        return asUnsigned<platform::MTLCommandBufferError::Code>();
    }
    std::optional<platform::MKError::Code> asMapKitCode() const {
        return asUnsigned<platform::MKError::Code>();
    }
    std::optional<platform::MLModelError::Code> asCoreMLCode() const { return {{rawValue}}; }
    std::optional<platform::GKError::Code> asGameKitCode() const { return {{rawValue}}; }
    std::optional<platform::PKPaymentError::Code> asPassKitCode() const { return {{rawValue}}; }
    std::optional<platform::CKError::Code> asCloudKitCode() const { return {{rawValue}}; }
    std::optional<platform::CNError::Code> asContactsCode() const { return {{rawValue}}; }
    std::optional<platform::EKError::Code> asEventKitCode() const { return {{rawValue}}; }
    std::optional<platform::PHPhotosError::Code> asPHPhotosCode() const { return {{rawValue}}; }
    std::optional<platform::SKError::Code> asStoreKitCode() const { return {{rawValue}}; }
    std::optional<platform::HKError::Code> asHealthKitCode() const { return {{rawValue}}; }
    std::optional<platform::MPError::Code> asMediaPlayerCode() const { return {{rawValue}}; }
    std::optional<platform::AVError::Code> asAVFoundationCode() const { return {{rawValue}}; }
    std::optional<platform::CLError::Code> asCoreLocationCode() const { return {{rawValue}}; }
    std::optional<platform::CBError::Code> asCoreBluetoothCode() const { return {{rawValue}}; }
    std::optional<platform::CBATTError::Code> asCoreBluetoothATTCode() const {
        return {{rawValue}};
    }
    std::optional<platform::UNError::Code> asUserNotificationsCode() const { return {{rawValue}}; }
    std::int64_t asRealityKitCode() const { return rawValue; }
    std::int64_t asSpeechRecognitionCode() const { return rawValue; }

private:
    template <class Code>
    std::optional<Code> asUnsigned() const {
        if (rawValue < 0) {
            return std::nullopt;
        }
        return Code{static_cast<typename Code::RawValue>(rawValue)};
    }
};

}  // namespace corvalo
