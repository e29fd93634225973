#pragma once

// A small plain-text editor window that shows a file the way Notepad would: the file's own
// bytes, its line ends kept, saved safely.

#include <QMainWindow>
#include <QString>

class QPlainTextEdit;
class QMessageBox;

namespace tavrel {

namespace rewrite {
struct ScriptFacts;
}

class TextWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TextWindow(QWidget* parent = nullptr);

    // Reads the file into the window; false with a message for the user when it cannot be read.
    bool load(const QString& path, QString* error);
    // Writes the text back without ever leaving a half-written file as the only copy: through a
    // temporary file that replaces the file when complete, or, for a file with further hard
    // links, in place after a complete copy. Shows an error box and returns false on failure.
    bool save();

    QString path() const { return m_path; }
    QPlainTextEdit* editor() const { return m_editor; }
    // The box that asks about unsaved changes while it is open, else null.
    QMessageBox* closeQuestion() const { return m_question; }

signals:
    // The window has closed; it can be shown again after a new load().
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void askAboutChanges();
    bool saveByRename(const QString& target, const rewrite::ScriptFacts& facts,
                      const QByteArray& bytes);
    bool saveInPlace(const QByteArray& bytes);
    bool saveAsNewFile(const QByteArray& bytes);
    void showSaveError(const QString& reason) const;

    QPlainTextEdit* m_editor;
    QString m_path;
    bool m_latin1 = false; // the bytes are not text in the local encoding: one byte, one char
    bool m_crlf = false;
    bool m_closeAnswered = false;
    QMessageBox* m_question = nullptr;
};

} // namespace tavrel
