#pragma once

// The main window: the connection fields and the choice of a script.

#include <QDialog>
#include <QPointer>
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

// The main window's file-open dialog, built at its first use: building it lists the working
// folder and reads the dialog's settings, which the window's first paint does not wait for.
// Used as the pointer it stands for. Where it is to open next is kept apart and handed to it at
// its next use: Qt's file model lists a folder it is pointed at and works out each file's type on
// the GUI thread, which a hidden dialog over a folder of thousands of spool files does for nothing.
class ScriptFileDialog
{
public:
    explicit ScriptFileDialog(QWidget* owner) : m_owner(owner) {}
    QFileDialog* get();
    // The folder and the file selected in it when the dialog is used next.
    void openNextOn(const QString& folder, const QString& file);
    QFileDialog* operator->() { return get(); }
    QFileDialog& operator*() { return *get(); }
    operator QFileDialog*() { return get(); }
    bool isBuilt() const { return m_dialog != nullptr; }

private:
    void build();
    QWidget* m_owner;
    QFileDialog* m_dialog = nullptr; // a child of the owner
    QString m_nextFolder;            // empty: where it was left
    QString m_nextFile;
};

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    ScriptFileDialog Dialog;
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
    // The stored password is still on its way from the credential store.
    bool defaultPasswordPending() const { return m_passwordPending; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void endBusy();
    bool mayClose();
    // The password box as the start left it: neither typed in nor filled.
    bool passwordBoxUntouched() const;
    // Asks the store, once: after the first paint, or when a script opens before it.
    void askDefaultPassword();
    void takeDefaultPassword(const QString& password);

    std::unique_ptr<Ui::TForm1> ui;
    ShelfWindow* m_shelf = nullptr;
    // The parameter dialog while this window is its parent; the entry routine owns it.
    QPointer<QDialog> m_dialog;
    QString OracleHome;
    // Handlers of this window still running; a close asked for meanwhile waits for them.
    int m_busy = 0;
    bool m_closePending = false;
    // A close of the program: the other windows are being asked, or all have agreed.
    bool m_closeAsking = false;
    bool m_closeAgreed = false;
    bool m_inClose = false;
    bool m_passwordPending = false;
    bool m_passwordAsked = false;
    bool m_askAfterPaint = false;
};

// How the file dialog is shown: the chosen path, or empty when the user cancels. Tests install
// their own chooser; an empty function restores the real dialog.
using ScriptChooser = std::function<QString(QFileDialog&)>;
void setScriptChooser(ScriptChooser chooser);

// Where the main window asks for the stored password at its creation: the source calls answer
// once, then or later, and not once context is gone. Tests install their own; an empty
// function restores the credential store (readDefaultPasswordLater).
using PasswordSource =
    std::function<void(QObject* context, std::function<void(const QString&)> answer)>;
void setDefaultPasswordSource(PasswordSource source);

} // namespace tavrel
