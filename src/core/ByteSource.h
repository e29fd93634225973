#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Text held in memory whole, read where it lies: a skip moves over it without reading.
class TextSource : public ByteSource
{
public:
    explicit TextSource(std::string_view text) : m_text(text) {}
    std::size_t read(char* buffer, std::size_t size) override;
    void skip(std::uint64_t bytes) override;

private:
    std::string_view m_text;
};

// The first bytes of another source, no more than a count: a file read up to the size its open
// found ends there even while it grows.
class LimitedSource : public ByteSource
{
public:
    LimitedSource(ByteSource& source, std::uint64_t limit) : m_source(source), m_left(limit) {}
    std::size_t read(char* buffer, std::size_t size) override;
    void skip(std::uint64_t bytes) override;

private:
    ByteSource& m_source;
    std::uint64_t m_left;
};

} // namespace tavrel
