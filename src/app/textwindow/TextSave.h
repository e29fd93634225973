#pragma once

// Saving the text window's text without ever leaving a half-written file as the only copy: the
// editor's text as the file's bytes again, and the three ways to get them onto the disk (a new
// file; a replacement by rename; a rewrite in place, after a complete copy, for a file with
// further hard links). Shows nothing: the window asks and tells.

#include "app/textwindow/TextEncodingChoice.h"
#include "core/LineEnd.h"

#include <QByteArray>
#include <QString>
#include <QTextBlockUserData>
#include <functional>

class QTextDocument;

namespace tavrel {

// The line end after a block when it is not the file's main one (files with mixed line ends).
class LineEndData : public QTextBlockUserData
{
public:
    explicit LineEndData(LineEnd end) : end(end) {}
    LineEnd end;
};

// How a text gets onto the disk at a path.
struct SavePlan
{
    enum class Refusal {
        None,
        ReadOnly,       // the file is write-protected, or cannot be replaced
        FolderReadOnly, // the folder takes no new file beside it
    };
    Refusal refusal = Refusal::None;
    QString target; // the file a symbolic link leads to, which gets the text
    // Writes the bytes; an error text, empty on success. Runs in a worker thread.
    std::function<QString(const QByteArray&)> write;
};

// The way to save to path: a symbolic link stays, and the file it leads to gets the text.
SavePlan planSave(const QString& path);

// The document's text as the bytes of its file: each line in encoding, with the line end it had
// (LineEndData), new lines with mainEnd. A large text is taken a few milliseconds at a time with
// the event loop going on. Empty, with the reason in *error, when a character has no form in
// the encoding.
QByteArray documentBytes(const QTextDocument& document, const TextCodec& encoding, LineEnd mainEnd,
                         QString* error);

// Runs write in a worker thread while the windows go on, and returns its error text.
QString writeInBackground(const std::function<QString()>& write);

} // namespace tavrel
