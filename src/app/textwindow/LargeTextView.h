#pragma once

// A read-only view of a file of any size: it reads and draws only the lines on the screen.

#include "app/textwindow/TextEncodingChoice.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel {

class TextLines;

class LargeTextView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit LargeTextView(QWidget* parent = nullptr);

    // The lines to show, or null; the view follows their index as it grows.
    void setLines(const TextLines* lines);
    std::int64_t topLine() const;
    void setTopLine(std::int64_t line);
    // The line the view is on (Go to line, a match); -1 for none.
    std::int64_t currentLine() const { return m_current; }
    // Makes line current and scrolls it into view; with a length, marks that stretch of it.
    void showLine(std::int64_t line, qsizetype column = 0, qsizetype length = 0);
    qsizetype matchColumn() const { return m_matchColumn; }
    qsizetype matchLength() const { return m_matchLength; }
    int linesPerPage() const;
    // The lines on the screen as shown (tabs expanded); for tests and the benchmark.
    QStringList visibleText() const;

signals:
    // The first time lines of the file reach the screen (or an empty file is shown).
    void firstScreenShown();
    void currentLineChanged(std::int64_t line);

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateScrollBars();
    QString decode(const QByteArray& bytes) const;

    const TextLines* m_lines = nullptr;
    std::optional<TextCodec> m_codec; // the lines' encoding
    std::int64_t m_current = -1;
    qsizetype m_matchColumn = 0;
    qsizetype m_matchLength = 0;
    bool m_painted = false;
};

} // namespace tavrel
