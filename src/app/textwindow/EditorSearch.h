#pragma once

// Find in the editor's text, line by line a few milliseconds at a time: a search through a large
// text leaves the windows responsive. A match is selected in the editor.

#include <QObject>
#include <QString>
#include <QTextBlock>
#include <QTimer>

class QPlainTextEdit;

namespace tavrel {

class EditorSearch : public QObject
{
    Q_OBJECT

public:
    explicit EditorSearch(QPlainTextEdit* editor, QObject* parent = nullptr);

    // Searches from the editor's cursor (forward from the end of its selection, backward from
    // its start), round the end of the text; finished() tells, from within start() when the
    // first step ends it.
    void start(const QString& needle, Qt::CaseSensitivity sensitivity, bool backward);
    void cancel();
    bool isRunning() const { return m_running; }
    // Of the search that finished last.
    bool found() const { return m_found; }
    bool wrapped() const { return m_wrapped; }

signals:
    void finished();

private:
    void step();

    QPlainTextEdit* m_editor;
    QTimer m_steps;
    QString m_needle;
    Qt::CaseSensitivity m_sensitivity = Qt::CaseInsensitive;
    bool m_backward = false;
    QTextBlock m_block;
    int m_startBlock = 0;
    qsizetype m_startColumn = 0;
    bool m_passedStart = false;
    bool m_wrapped = false;
    bool m_running = false;
    bool m_found = false;
};

} // namespace tavrel
