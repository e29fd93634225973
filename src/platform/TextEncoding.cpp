#include "platform/TextEncoding.h"

#include "core/ScriptSnapshot.h"
#include "core/ScriptText.h"

namespace tavrel {

namespace {

bool isAscii(std::string_view bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

TextEncoding TextEncoding::forScript(std::string_view bytes)
{
    if (isAscii(bytes))
        return client();
    return isValidUtf8(bytes) ? utf8() : legacy();
}

TextEncoding TextEncoding::forScript(const ScriptSnapshot& snapshot)
{
    if (snapshot.ascii)
        return client();
    return snapshot.utf8 ? utf8() : legacy();
}

TextEncoding TextEncoding::utf8()
{
    return TextEncoding("UTF-8", true);
}

TextEncoding::TextEncoding(const TextEncoding&) = default;
TextEncoding& TextEncoding::operator=(const TextEncoding&) = default;
TextEncoding::~TextEncoding() = default;

} // namespace tavrel
