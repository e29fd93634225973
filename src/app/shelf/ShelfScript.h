#pragma once

// One script on the shelf: what the parameter dialog would show of it, decoded for the windows,
// or why the reader refuses it.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

namespace tavrel {

// What tells one state of a script file from another: as the reader's open found it.
struct ShelfStamp
{
    qint64 size = -1;    // -1: not read (refused)
    qint64 modified = 0; // the last write, in the system's own units
    bool operator==(const ShelfStamp&) const = default;
};

struct ShelfScript
{
    // Absolute, with "/" separators, every byte of the name kept (NativePath.h): shownPath()
    // for the windows, nativePath() to open it.
    QString path;
    QString name;   // the file name
    QString folder; // the subfolder under the shelf's folder, "" at its top
    ShelfStamp stamp;

    // Empty when the script reads; else the reader's message, and the fields below are empty.
    QString refusal;
    // The dialog's boxes: the parameters of the scripts it calls included.
    int paramCount = 0;
    // As the dialog labels the boxes, from annotations or from what the script says; entry k-1
    // belongs to parameter k.
    QStringList paramNames;
    QStringList paramDefaults; // the boxes' starting texts; none for a masked box
    QStringList remarks;
    QString spoolFile;
    QString header;     // the script's opening comment block
    QString parameters; // parametersText(), made once

    // Path, remarks, parameter names and opening comment, case-folded once, for the filter.
    QString haystack;

    // A folder that is not listed (it cannot be read, it is a link out of the shelf's folder or
    // of a virtual file system): a greyed row, refusal says why.
    bool unlisted = false;

    bool refused() const { return !refusal.isEmpty(); }
    // The parameters as a row shows them: each by its name, unnamed ones as "&k", three or more
    // unnamed in a row as "&a … &b".
    QString parametersText() const;
    QString firstRemark() const { return remarks.value(0); }
};

// Reads the script at path as the parameter dialog does, the same reader with the same
// encoding, refusals included; folder is the part of the path under the shelf's folder. Never
// throws: a script that cannot be read comes back refused, with the reader's message.
ShelfScript readShelfScript(const QString& path, const QString& folder);

// The row of a folder under the shelf's folder that is not listed, and why.
ShelfScript unlistedFolder(const QString& path, const QString& folder, const QString& reason);

// Whether a file name is one the shelf lists: *.sql and *.cmd, as the file dialog's filters,
// in any letter case.
bool isShelfScriptName(const QString& fileName);

// The filter's words: the text split at blanks, case-folded as the haystacks are.
QStringList filterWords(const QString& text);
// Whether every word occurs in the script's path, remarks, parameter names or opening comment.
bool matchesAllWords(const ShelfScript& script, const QStringList& words);

} // namespace tavrel

// Moved in memory as a whole when a list of them grows: implicitly shared members only.
Q_DECLARE_TYPEINFO(tavrel::ShelfScript, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(tavrel::ShelfScript)
