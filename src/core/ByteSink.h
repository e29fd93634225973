#pragma once

#include <cstddef>

namespace tavrel {

// Where rewritten script text goes: a file, or text in memory.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    // Takes all size bytes or throws.
    virtual void write(const char* data, std::size_t size) = 0;
};

} // namespace tavrel
