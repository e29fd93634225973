#include "app/ElidingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

namespace tavrel {

namespace {

// A caption as a label with a buddy shows it: a single "&" is not shown and "&&" shows as "&".
// Qt keeps its own copy of this rule private (qt_removeMnemonics).
QString captionAsShown(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            ++i;
            if (i == caption.size())
                break;
        }
        shown.append(caption[i]);
    }
    return shown;
}

} // namespace

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::setCaption(const QString& caption, int room, const QString& note)
{
    setText(caption);
    adjustSize();
    QStringList lines;
    if (width() > room) {
        resize(room, height());
        lines.append(captionAsShown(caption));
    }
    if (!note.isEmpty())
        lines.append(note);
    // As plain text: a name that looks like markup is shown as it stands.
    setToolTip(lines.isEmpty()
                   ? QString()
                   : Qt::convertFromPlainText(lines.join(QLatin1Char('\n')), Qt::WhiteSpaceNormal));
}

QString ElidingLabel::shownCaption() const
{
    return captionAsShown(text());
}

QString ElidingLabel::drawnText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width(),
                                    Qt::TextShowMnemonic);
}

bool ElidingLabel::elided() const
{
    return fontMetrics().size(Qt::TextShowMnemonic, text()).width() > contentsRect().width();
}

void ElidingLabel::paintEvent(QPaintEvent* event)
{
    if (!elided()) {
        QLabel::paintEvent(event);
        return;
    }
    // As the label draws its plain text, with the caption cut to the room.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) |
                Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        flags |= Qt::TextHideMnemonic;
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), drawnText(),
                          foregroundRole());
}

} // namespace tavrel
