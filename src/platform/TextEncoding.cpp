#include "platform/TextEncoding.h"

#include "core/ScriptText.h"

namespace tavrel {

TextEncoding TextEncoding::forScript(std::string_view bytes)
{
    return isValidUtf8(bytes) ? utf8() : legacy();
}

TextEncoding TextEncoding::utf8()
{
    return TextEncoding("UTF-8", true);
}

TextEncoding::TextEncoding(const TextEncoding&) = default;
TextEncoding& TextEncoding::operator=(const TextEncoding&) = default;
TextEncoding::~TextEncoding() = default;

} // namespace tavrel
