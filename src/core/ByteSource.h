#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

// Where script text comes from: a file, or text in memory.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into buffer; 0 at the end.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Passes over the next bytes (fewer at the end).
    virtual void skip(std::uint64_t bytes);
};

} // namespace tavrel
