/*
 * Searches the editor's text one block at a time, driven by a zero-interval timer so that each
 * step works for about 15 ms and then gives the event loop back. start() records the needle, the
 * direction and the start block and column, then runs one step at once; the timer starts only if
 * that step did not end the search. step() walks the blocks forward or backward and wraps round
 * the document's end. It stops at a match or on its return to the start line, selects any match in
 * the editor and emits finished().
 */
#include "app/textwindow/EditorSearch.h"

#include "app/base/Application.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace tavrel {

EditorSearch::EditorSearch(QPlainTextEdit* editor, QObject* parent)
    : QObject(parent), m_editor(editor)
{
    // A zero interval fires whenever the event loop is idle, so steps follow one another with no
    // wait between them.
    m_steps.setInterval(0);
    connect(&m_steps, &QTimer::timeout, this, [this] { guarded([this] { step(); }); });
}

void EditorSearch::start(const QString& needle, Qt::CaseSensitivity sensitivity, bool backward)
{
    const QTextCursor cursor = m_editor->textCursor();
    // Forward starts after the selection and backward before it, so the match already selected is
    // not found again. Example: with 10..15 selected, forward starts at 15 and backward at 10.
    const int position = backward ? cursor.selectionStart() : cursor.selectionEnd();
    const QTextBlock start = m_editor->document()->findBlock(position);
    m_needle = needle;
    m_sensitivity = sensitivity;
    m_backward = backward;
    m_block = start;
    m_startBlock = start.blockNumber();
    m_startColumn = position - start.position();
    m_passedStart = false;
    m_wrapped = false;
    m_found = false;
    m_running = true;
    // The first step runs inside start(): a short text ends here, and finished() is emitted before
    // start() returns.
    step();
    if (m_running)
        m_steps.start();
}

void EditorSearch::cancel()
{
    m_steps.stop();
    m_running = false;
    m_block = QTextBlock();
}

void EditorSearch::step()
{
    QElapsedTimer clock;
    clock.start();
    const QString& needle = m_needle;
    const Qt::CaseSensitivity sensitivity = m_sensitivity;
    const bool backward = m_backward;
    QTextDocument* document = m_editor->document();
    qsizetype found = -1;
    // The time is checked only between blocks, so one very long block can run past the 15 ms
    // budget.
    while (m_running && clock.elapsed() < 15) {
        const QString text = m_block.text();
        const bool atStart = m_block.blockNumber() == m_startBlock;
        qsizetype at = -1;
        if (atStart && !m_passedStart) {
            // The start line, on the side of the start the search goes to.
            if (!backward)
                at = text.indexOf(needle, m_startColumn, sensitivity);
            else if (m_startColumn > 0)
                at = text.lastIndexOf(needle, m_startColumn - 1, sensitivity);
        } else if (atStart) {
            // Back at the start line after going round: the other side of the start.
            at = backward ? text.lastIndexOf(needle, -1, sensitivity)
                          : text.indexOf(needle, 0, sensitivity);
            // Forward, the first pass already searched from the start column on, so a match at or
            // after it is dropped. Example: start column 5, match at 7 → dropped. This block
            // closes the circle, so the search ends here either way.
            if (at >= 0 && (backward ? at < m_startColumn : at >= m_startColumn))
                at = -1;
            m_running = false;
        } else {
            at = backward ? text.lastIndexOf(needle, -1, sensitivity)
                          : text.indexOf(needle, 0, sensitivity);
        }
        if (at >= 0) {
            found = m_block.position() + at;
            m_running = false;
            break;
        }
        if (!m_running)
            break;
        // After the first block, any later visit to m_startBlock means the search has gone all the
        // way round.
        m_passedStart = true;
        m_block = backward ? m_block.previous() : m_block.next();
        if (!m_block.isValid()) {
            // Past the first or last block, the search continues from the other end and records
            // that it wrapped.
            m_block = backward ? document->lastBlock() : document->begin();
            m_wrapped = true;
        }
    }
    // Still running: the timer calls step() again, which resumes from m_block.
    if (m_running)
        return;
    m_steps.stop();
    m_found = found >= 0;
    if (m_found) {
        QTextCursor cursor(document);
        // found is a document position, the block's position plus the index in it; the selection
        // spans the needle's length.
        cursor.setPosition(static_cast<int>(found));
        cursor.setPosition(static_cast<int>(found + needle.size()), QTextCursor::KeepAnchor);
        m_editor->setTextCursor(cursor);
        m_editor->centerCursor();
    }
    emit finished();
}

} // namespace tavrel
