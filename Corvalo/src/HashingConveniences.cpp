#include "Corvalo/HashingConveniences.h"

namespace corvalo::detail {

void throwStreamFailure(const platform::InputStream& stream) {
    throw SimpleError(stream.error().value_or("the stream could not be read"));
}

}  // namespace corvalo::detail
