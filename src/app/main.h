#pragma once

// The main window: the connection fields and the choice of a script.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TForm1;
}

namespace tavrel {

class ShelfButton;
class ShelfWindow;
class SqlPlusChoice;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QFileDialog* Dialog;
    QLabel* Label1;
    QLineEdit* edtAdmin;
    QLabel* Label2;
    QLineEdit* edtPass;
    QLabel* Label3;
    QLineEdit* edtHost;
    QPushButton* btnGetScript;
    // Below the designed controls: the SQL*Plus that runs, last in tab order.
    SqlPlusChoice* SqlPlus;
    // Beside "&SQL script", last in tab order: the shelf of scripts, and the scripts opened last.
    ShelfButton* btnShelf;

    // The chosen client's Oracle home; empty for an Instant Client, a program on PATH, or none.
    QString oracleHome() const;

    void FormCreate();
    void btnGetScriptClick();

    // What "&SQL script" does once a script is chosen: the script's folder becomes the working
    // folder, the file dialog remembers it, and its parameter dialog runs. A script named on the
    // command line or dropped on the window comes in here as well.
    void openScript(const QString& chosen);
    // The same, once the event loop runs again: the modal dialog does not run inside the start-up
    // code or a drop, whose source waits for the drop to end.
    void openScriptLater(const QString& chosen);

    // The window "Scripts" on the folder given, else on the one it showed last; made at its
    // first opening. Its rows open as openScript opens a script.
    void openShelf(const QString& folder = {});
    ShelfWindow* shelf() const { return m_shelf; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void endBusy();
    bool mayClose();

    std::unique_ptr<Ui::TForm1> ui;
    ShelfWindow* m_shelf = nullptr;
    QString OracleHome;
    // Handlers of this window still running; a close asked for meanwhile waits for them.
    int m_busy = 0;
    bool m_closePending = false;
    // A close of the program: the other windows are being asked, or all have agreed.
    bool m_closeAsking = false;
    bool m_closeAgreed = false;
    bool m_inClose = false;
};

// How the file dialog is shown: the chosen path, or empty when the user cancels. Tests install
// their own chooser; an empty function restores the real dialog.
using ScriptChooser = std::function<QString(QFileDialog&)>;
void setScriptChooser(ScriptChooser chooser);

} // namespace tavrel
