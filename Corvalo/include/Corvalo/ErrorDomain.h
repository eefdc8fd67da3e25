#pragma once

#include <string>
#include <utility>

#include "Corvalo/RawRepEquatable.h"
#include "platform/values/NSError.h"

namespace corvalo {

// The name of an error domain, for comparing the domain of an error object with named constants
// or plain texts: `errorDomain(error) == ErrorDomain::urlError()`, `domain == "NSURLErrorDomain"`.
struct ErrorDomain : RawRepEquatable<ErrorDomain> {
    std::string rawValue;

    ErrorDomain(std::string rawValue) : rawValue(std::move(rawValue)) {}
    ErrorDomain(const char* rawValue) : rawValue(rawValue) {}

    friend bool operator==(const ErrorDomain&, const ErrorDomain&) = default;

    // The domains of the platform's frameworks, each made once on first use.
    static const ErrorDomain& cocoaError();
    static const ErrorDomain& urlError();
    static const ErrorDomain& posixError();
    static const ErrorDomain& machError();
    static const ErrorDomain& osStatus();
    static const ErrorDomain& cloudKitError();
    static const ErrorDomain& storeKitError();
    static const ErrorDomain& avFoundationError();
    static const ErrorDomain& locationError();
    static const ErrorDomain& photosError();
    static const ErrorDomain& healthKitError();
    static const ErrorDomain& passKitError();
    static const ErrorDomain& speechRecognitionError();
    static const ErrorDomain& userNotificationsError();
    static const ErrorDomain& coreBluetoothError();
    static const ErrorDomain& coreBluetoothATTError();
    static const ErrorDomain& mapKitError();
    static const ErrorDomain& eventKitError();
    static const ErrorDomain& contactsError();
    static const ErrorDomain& mediaPlayerError();
    static const ErrorDomain& gameKitError();
    static const ErrorDomain& coreSpotlightError();
    static const ErrorDomain& metalCommandBufferError();
    static const ErrorDomain& metalCaptureError();
    static const ErrorDomain& metalCounterError();
    static const ErrorDomain& metalLibraryError();
    static const ErrorDomain& metalLogStateError();
    static const ErrorDomain& visionError();
    static const ErrorDomain& coreMLError();
};

// The domain of an error object.
inline ErrorDomain errorDomain(const platform::NSError& error) {
    return ErrorDomain{error.domain()};
}

}  // namespace corvalo
