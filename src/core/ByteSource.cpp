#include "core/ByteSource.h"

namespace tavrel {

void ByteSource::skip(std::uint64_t bytes)
{
    char discard[4096];
    while (bytes > 0) {
        const std::size_t got = read(discard, bytes < sizeof discard ? bytes : sizeof discard);
        if (got == 0)
            return;
        bytes -= got;
    }
}

} // namespace tavrel
