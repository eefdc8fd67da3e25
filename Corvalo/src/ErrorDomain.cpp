#include "Corvalo/ErrorDomain.h"

namespace corvalo {

// The texts are those the platform exports under the named constants. Each constant is a
// function-local static: made once, on first use, safely from any thread.
#define CORVALO_ERROR_DOMAIN(name, text)       \
    const ErrorDomain& ErrorDomain::name() {   \
        static const ErrorDomain domain{text}; \
        return domain;                         \
    }

CORVALO_ERROR_DOMAIN(cocoaError, "NSCocoaErrorDomain")
CORVALO_ERROR_DOMAIN(urlError, "NSURLErrorDomain")
CORVALO_ERROR_DOMAIN(posixError, "NSPOSIXErrorDomain")
CORVALO_ERROR_DOMAIN(machError, "NSMachErrorDomain")
CORVALO_ERROR_DOMAIN(osStatus, "NSOSStatusErrorDomain")
CORVALO_ERROR_DOMAIN(cloudKitError, "CKErrorDomain")
CORVALO_ERROR_DOMAIN(storeKitError, "SKErrorDomain")
CORVALO_ERROR_DOMAIN(avFoundationError, "AVFoundationErrorDomain")
CORVALO_ERROR_DOMAIN(locationError, "kCLErrorDomain")
CORVALO_ERROR_DOMAIN(photosError, "PHPhotosErrorDomain")
CORVALO_ERROR_DOMAIN(healthKitError, "com.apple.healthkit")
CORVALO_ERROR_DOMAIN(passKitError, "PKPassKitErrorDomain")
CORVALO_ERROR_DOMAIN(speechRecognitionError, "SFSpeechErrorDomain")
CORVALO_ERROR_DOMAIN(userNotificationsError, "UNErrorDomain")
CORVALO_ERROR_DOMAIN(coreBluetoothError, "CBErrorDomain")
CORVALO_ERROR_DOMAIN(coreBluetoothATTError, "CBATTErrorDomain")
CORVALO_ERROR_DOMAIN(mapKitError, "MKErrorDomain")
CORVALO_ERROR_DOMAIN(eventKitError, "EKErrorDomain")
CORVALO_ERROR_DOMAIN(contactsError, "CNErrorDomain")
CORVALO_ERROR_DOMAIN(mediaPlayerError, "MPErrorDomain")
CORVALO_ERROR_DOMAIN(gameKitError, "GKErrorDomain")
CORVALO_ERROR_DOMAIN(coreSpotlightError, "CSIndexErrorDomain")
CORVALO_ERROR_DOMAIN(metalCommandBufferError, "MTLCommandBufferErrorDomain")
CORVALO_ERROR_DOMAIN(metalCaptureError, "MTLCaptureErrorDomain")
CORVALO_ERROR_DOMAIN(metalCounterError, "MTLCounterErrorDomain")
CORVALO_ERROR_DOMAIN(metalLibraryError, "MTLLibraryErrorDomain")
CORVALO_ERROR_DOMAIN(metalLogStateError, "MTLLogStateErrorDomain")
CORVALO_ERROR_DOMAIN(visionError, "com.apple.vis")
CORVALO_ERROR_DOMAIN(coreMLError, "com.apple.CoreML")

#undef CORVALO_ERROR_DOMAIN

}  // namespace corvalo
