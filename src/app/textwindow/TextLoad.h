#pragma once

// Reading a file for the text window: one read, and one pass that splits the bytes into lines
// for the index (TextLines) and, for a file to edit, decodes them into the editor's text in the
// file's encoding. A file to edit is read whole into memory once; the view reads its lines from
// there meanwhile. A larger one is read in chunks for the index alone.

#include "app/textwindow/TextEncodingChoice.h"
#include "core/LineEnd.h"

#include <QObject>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QThread;

namespace tavrel {

class SharedFile;
class TextLines;

// A file decoded for the editor: the text with every line end as one "\n", and the line ends
// that differ from the main one.
struct LoadedText
{
    QString text;
    TextCodec encoding = TextCodec::forFile(true);
    LineEnd mainEnd = LineEnd::CRLF;
    std::vector<std::pair<int, LineEnd>> otherEnds; // line number, the end after it
};

class TextLoad : public QObject
{
    Q_OBJECT

public:
    // A small file read and decoded here and now; throws what the read throws.
    static LoadedText readNow(const SharedFile& file);

    // The load of the file of lines; lines outlives it.
    explicit TextLoad(TextLines* lines, QObject* parent = nullptr);
    // Stops the thread, waiting for it.
    ~TextLoad() override;

    // Starts the thread: the index steps go to lines as they come; for editing, the editor's
    // text follows the index (textReady(), or textFailed()).
    void start(bool forEditing);
    // Whether the editor's text is still to come.
    bool isPreparingText() const { return m_preparing; }
    std::unique_ptr<LoadedText> takeText() { return std::move(m_text); }

signals:
    void textReady();
    void textFailed(const QString& reason);

private:
    void run(const SharedFile& file, bool forEditing);

    TextLines* m_lines;
    QThread* m_thread = nullptr;
    bool m_preparing = false;
    std::unique_ptr<LoadedText> m_text;
};

} // namespace tavrel
