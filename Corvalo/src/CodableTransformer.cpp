#include "Corvalo/CodableTransformer.h"

#include <cstdio>

#include "platform/values/Error.h"

namespace corvalo::detail {

const platform::PropertyListEncoder& transformerEncoder() {
    static const platform::PropertyListEncoder encoder;
    return encoder;
}

const platform::PropertyListDecoder& transformerDecoder() {
    static const platform::PropertyListDecoder decoder;
    return decoder;
}

void printTransformerError(const std::exception_ptr& error) {
    std::printf("Error transforming data: %s\n", platform::describe(error).c_str());
    std::fflush(stdout);
}

}  // namespace corvalo::detail
