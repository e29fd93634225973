#pragma once

#include <cstddef>

namespace tavrel {

// Where script text comes from: a file, or text in memory.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into buffer; 0 at the end.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

} // namespace tavrel
