#pragma once

// The program's stand-in for Notepad: a plain-text window that shows a file of any size at once
// and edits the ones small enough to edit smoothly, keeping the file's encoding and line ends,
// saving safely, and noticing when another program changes the file.

#include "app/textwindow/TextEncodingChoice.h"
#include "core/LineEnd.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;

namespace tavrel {

class EditorSearch;
class FileWatcher;
class LargeTextView;
class TextLines;
class TextLoad;
class TextSearch;
struct LoadedText;

class TextWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Files up to this size open for editing; larger ones are shown read-only. The benchmark
    // that measures editing sets other limits.
    static std::int64_t editLimit();
    static void setEditLimit(std::int64_t bytes);

    explicit TextWindow(QWidget* parent = nullptr);
    ~TextWindow() override;

    // Opens the file and shows its first screen; the rest is read in the background. False with
    // a message for the user when it cannot be opened.
    bool load(const QString& path, QString* error);
    // The same for a file that the bytes name for the system (POSIX), shown as shownPath: a
    // spool file that SQL*Plus named in a script's 8-bit encoding, which no text names for
    // Qt's file calls in a UTF-8 world. Such a file is saved only under another name.
    bool loadNative(const std::string& nativePath, const QString& shownPath, QString* error);
    // Writes the text back without ever leaving a half-written file as the only copy: through a
    // temporary file that replaces the file when complete, or, for a file with further hard
    // links, in place after a complete copy. Shows an error box, or a question whose answer may
    // still save, and returns false when the file was not saved now.
    bool save();
    // Asks for a file name (see setSaveAsChooser) and saves the text there; the window then
    // shows that file.
    bool saveAs();
    // Closes the window as its close box does, and tells whether it closed: at once when there
    // is nothing to ask, else once the user has answered about the unsaved changes (false for
    // Cancel, or a save that did not happen).
    void closeAsking(std::function<void(bool closed)> outcome);

    QString path() const { return m_path; }
    // The bytes that name the file for the system.
    const std::string& nativePath() const { return m_native; }
    QPlainTextEdit* editor() const { return m_editor; }
    LargeTextView* view() const { return m_view; }
    // The question the window is asking (unsaved changes, a change on disk, a read-only
    // folder), else null. Asked without a nested event loop.
    QMessageBox* question() const { return m_question; }
    // False while the file is shown read-only: too large to edit, or still being prepared.
    bool isEditable() const { return m_editable; }
    bool isReadOnlyBySize() const { return m_tooLarge; }
    bool isLoading() const;
    QString statusText() const;

    // Find and Go to line, as the menu and the bars below the text use them.
    void find(const QString& text, Qt::CaseSensitivity sensitivity, bool backward);
    void findNext();
    void findPrevious();
    bool isSearching() const;
    QString findStatus() const;
    void goToLine(std::int64_t line);
    // The line the text is on (1-based): the cursor's when editing, else the current one.
    std::int64_t currentLine() const;
    std::int64_t topLine() const;

    // Tests answer the Save As file dialog: called with the suggested path, returns the chosen
    // one or an empty string for Cancel. An empty function shows the dialog again.
    static void setSaveAsChooser(std::function<QString(const QString&)> chooser);

signals:
    // The window has closed; it can be shown again after a new load().
    void closed();
    // The file's first lines are on the screen.
    void firstScreenShown();
    // The whole file is read: indexed, and ready for editing when it is small enough.
    void loadFinished();
    void searchFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void makeFindBar();
    void makeGoToBar();
    void makeMenus();
    void findFromBar(bool backward);
    void closeBar(QWidget* bar);
    void closeWithEscape(QWidget* bar);

    bool open(const QString& path, const std::string& native, QString* error, bool keepView);
    // Whether Qt's file calls reach the file by m_path (not so for a name loadNative took).
    bool namedByPath() const;
    void startFill(std::unique_ptr<LoadedText> loaded, bool atOnce);
    void fillStep(int budgetMs);
    void showEditor();
    void onIndexProgress();
    void finishLoading();
    bool isPreparingText() const;
    void releaseContent();
    void updateStatus();
    bool isModified() const;
    bool viewInFront() const;

    bool saveTo(const QString& path, bool overwriteChanged);
    void showSaveError(const QString& path, const QString& reason) const;
    void offerSaveAs(const QString& reason);

    void checkDisk();
    void reload();

    void ask(const QString& text, const QStringList& buttons, std::function<void(int)> answered);
    void askAboutChanges();

    void showFindBar();
    void showGoToBar();
    void searchFinishedInView();
    void searchFinishedInEditor();

    QWidget* m_pages;
    LargeTextView* m_view;
    QPlainTextEdit* m_editor;
    QWidget* m_findBar;
    QLineEdit* m_findField;
    QCheckBox* m_matchCase;
    QLabel* m_findStatus;
    QWidget* m_goToBar;
    QLineEdit* m_goToField;
    QLabel* m_goToRange;
    QLabel* m_modeLabel;
    QLabel* m_positionLabel;
    QProgressBar* m_progress;
    QAction* m_saveAction;
    QAction* m_saveAsAction;

    std::unique_ptr<TextLines> m_lines;
    TextSearch* m_search;
    EditorSearch* m_editorSearch;
    FileWatcher* m_watcher;
    std::unique_ptr<TextLoad> m_load;   // of the lines, destroyed before them
    std::unique_ptr<LoadedText> m_fill; // the text still going into the editor
    qsizetype m_fillPos = 0;
    QTimer m_fillTimer;
    int m_generation = 0; // of the current load; late results of an older one are dropped

    QString m_path;
    std::string m_native;
    TextCodec m_encoding = TextCodec::forFile(true);
    LineEnd m_mainEnd = LineEnd::CRLF;
    bool m_editable = false;
    bool m_tooLarge = false;
    bool m_saving = false;
    bool m_closeAnswered = false;
    bool m_closeAfterSave = false;
    bool m_firstScreen = false;
    std::int64_t m_restoreTop = -1;
    std::int64_t m_restoreLine = -1;
    std::int64_t m_pendingLine = -1;
    QString m_lastNeedle;
    Qt::CaseSensitivity m_lastSensitivity = Qt::CaseInsensitive;
    bool m_lastBackward = false;
    QMessageBox* m_question = nullptr;
    std::function<void(bool)> m_closeOutcome; // of a closeAsking() not yet decided
};

} // namespace tavrel
