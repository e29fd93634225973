#pragma once

// The window "Scripts": every script under a folder with what its annotations say, to find one
// by a word of its remarks and open its parameter dialog.

#include "app/shelf/ShelfScript.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeView;

namespace tavrel {

class ShelfFilter;
class ShelfModel;
class ShelfScanner;

class ShelfWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ShelfWindow(QWidget* parent = nullptr);
    ~ShelfWindow() override;

    // Lists the scripts under folder and remembers it for the next opening.
    void setFolder(const QString& folder);
    QString folder() const;
    // Shows the window on the folder given, else on the one remembered, with the focus in the
    // filter.
    void showOn(const QString& folder = {});

    // The script of the current row, when it can be opened; null otherwise.
    const ShelfScript* currentScript() const;
    // Opens the current row's script: asks for its dialog through scriptOpened.
    void openCurrent();
    void chooseFolder();

    ShelfModel* model() const { return m_model; }
    ShelfFilter* filter() const { return m_filter; }
    QTreeView* view() const { return m_view; }
    QLineEdit* filterBox() const { return m_filterBox; }
    QLineEdit* folderBox() const { return m_folderBox; }
    QPlainTextEdit* detail() const { return m_detail; }
    QPushButton* openButton() const { return m_open; }
    ShelfScanner* scanner() const { return m_scanner; }
    // The first reading of the folder has ended.
    bool scanDone() const { return m_scanDone; }

signals:
    // A script to open, as if chosen with "SQL script".
    void scriptOpened(const QString& path);
    // The first reading of the folder has ended, with this many scripts.
    void scanEnded(int scriptCount);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showDetail();
    void moveToFirstScript();
    void updateStatus();
    void readRecent();
    void saveState() const;

    ShelfModel* m_model;
    ShelfFilter* m_filter;
    ShelfScanner* m_scanner;
    QLineEdit* m_folderBox;
    QPushButton* m_choose;
    QLineEdit* m_filterBox;
    QLabel* m_status;
    QTreeView* m_view;
    QPlainTextEdit* m_detail;
    QSplitter* m_splitter;
    QPushButton* m_open;
    QPushButton* m_close;
    bool m_scanDone = false;
    bool m_stateRestored = false;
};

// The text of the detail pane for a script: where it is, every remark line, each parameter with
// its name and default, the spool file; or why the reader refuses it.
QString shelfDetailText(const ShelfScript& script);

} // namespace tavrel
