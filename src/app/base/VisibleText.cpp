#include "app/base/VisibleText.h"

#include <algorithm>

namespace tavrel {

namespace {

bool isInvisible(char32_t c)
{
    // C0 controls, DEL and C1 controls: 0x00-0x1f and 0x7f-0x9f.
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return true;
    return QChar::category(c) == QChar::Other_Format;
}

} // namespace

QString visibleControls(const QString& text)
{
    // Nearly every text has none: given back as it is, without a copy.
    const auto first = std::find_if(text.begin(), text.end(), [](QChar c) {
        // A high surrogate stops the scan, because a pair's code point is judged only in the loop
        // below.
        return c.unicode() < 0xa0 ? isInvisible(c.unicode())
                                  : c.category() == QChar::Other_Format || c.isHighSurrogate();
    });
    if (first == text.end())
        return text;
    QString shown = text.left(first - text.begin());
    for (qsizetype i = first - text.begin(); i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            if (!isInvisible(c)) {
                shown += text[i];
                shown += text[++i];
                continue;
            }
            // An invisible pair is escaped as one code point: U+E0001 becomes "\U000e0001".
            ++i;
        } else if (!isInvisible(c)) {
            shown += text[i];
            continue;
        }
        shown += c > 0xffff ? QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'))
                            : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return shown;
}

} // namespace tavrel
