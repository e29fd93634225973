#include "app/main.h"

#include "app/DynForm.h"
#include "app/SpoolShow.h"
#include "app/SqlPlusClients.h"
#include "app/base/Application.h"
#include "app/base/MessageBoxes.h"
#include "app/base/ScreenPlacement.h"
#include "app/osutils/FileViewer.h"
#include "app/osutils/OracleHome.h"
#include "app/osutils/SecretStore.h"
#include "app/osutils/WinExecExt.h"
#include "app/shelf/RecentScripts.h"
#include "app/shelf/ShelfButton.h"
#include "app/shelf/ShelfWindow.h"
#include "platform/InputFile.h"
#include "ui_main.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace tavrel {

namespace {

QString runFileDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// One local file, as a file manager drags it; anything else is not taken.
QString droppedScript(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return {};
    const QString path = urls.front().toLocalFile();
    return QFileInfo(path).isDir() ? QString() : path;
}

// A dropped script is taken as a copy, never moved: a file manager deletes the source of a move.
bool acceptAsCopy(QDropEvent* event)
{
    if (!(event->possibleActions() & Qt::CopyAction) || droppedScript(event->mimeData()).isEmpty())
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

ScriptChooser& scriptChooser()
{
    static ScriptChooser current;
    return current;
}

PasswordSource& passwordSource()
{
    static PasswordSource current;
    return current;
}

} // namespace

void setScriptChooser(ScriptChooser chooser)
{
    scriptChooser() = std::move(chooser);
}

void setDefaultPasswordSource(PasswordSource source)
{
    passwordSource() = std::move(source);
}

void ScriptFileDialog::openNextOn(const QString& folder, const QString& file)
{
    m_nextFolder = folder;
    m_nextFile = file;
}

QFileDialog* ScriptFileDialog::get()
{
    if (!m_dialog)
        build();
    if (!m_nextFolder.isEmpty()) {
        m_dialog->setDirectory(std::exchange(m_nextFolder, {}));
        m_dialog->selectFile(std::exchange(m_nextFile, {}));
    }
    return m_dialog;
}

void ScriptFileDialog::build()
{
    // One lasting dialog, so that it opens again on the last file and the last filter.
    m_dialog = new QFileDialog(m_owner);
    m_dialog->setObjectName(QStringLiteral("Dialog"));
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is taken too; reading it then reports "File not found".
    m_dialog->setFileMode(QFileDialog::AnyFile);
    m_dialog->setNameFilters({QStringLiteral("Command Files (*.cmd)"),
                              QStringLiteral("SQL files (*.sql)"),
                              QStringLiteral("All files (*)")});
    m_dialog->selectNameFilter(QStringLiteral("SQL files (*.sql)"));
}

TForm1::TForm1(QWidget* parent) : QWidget(parent), Dialog(this), ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    Label1 = ui->Label1;
    edtAdmin = ui->edtAdmin;
    Label2 = ui->Label2;
    edtPass = ui->edtPass;
    Label3 = ui->Label3;
    edtHost = ui->edtHost;
    btnGetScript = ui->btnGetScript;
    // The labels grow to their captions where the platform's font is wider than the designed
    // one: the wrapped one in height, up to the edit boxes in width.
    Label1->resize(
        edtAdmin->x() - Label1->x() - 4,
        std::max(Label1->height(), Label1->heightForWidth(edtAdmin->x() - Label1->x() - 4)));
    for (QLabel* label : {Label2, Label3})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    // A screen reader reads each box by its label, which has no buddy to tell it.
    edtAdmin->setAccessibleName(Label1->text());
    edtPass->setAccessibleName(Label2->text());
    edtHost->setAccessibleName(Label3->text());

    // The line of the SQL*Plus that runs, as wide as the designed controls, below them; the
    // window grows to hold it.
    SqlPlus = new SqlPlusChoice(edtHost, this);
    const int lineTop = btnGetScript->geometry().bottom() + 1 + 10;
    SqlPlus->setGeometry(Label1->x(), lineTop, edtHost->geometry().right() + 1 - Label1->x(),
                         SqlPlus->height());
    setTabOrder(btnGetScript, SqlPlus->comboBox());
    resize(width(), SqlPlus->geometry().bottom() + 1 + 16);

    // The shelf's button in the free place left of "&SQL script", on its line; last in tab
    // order, after the SQL*Plus line.
    btnShelf = new ShelfButton(this);
    btnShelf->setGeometry(Label1->x(), btnGetScript->y(), btnGetScript->x() - 8 - Label1->x(),
                          btnGetScript->height());
    setTabOrder(SqlPlus->comboBox(), btnShelf);
    connect(btnShelf, &ShelfButton::shelfAsked, this, [this] { guarded([&] { openShelf(); }); });
    connect(btnShelf, &ShelfButton::scriptChosen, this, &TForm1::openScript);

    connect(btnGetScript, &QPushButton::clicked, this, &TForm1::btnGetScriptClick);
    // After the labels have grown: the window's size is final here.
    placeOnScreen(this, QPoint(257, 119));
    // A script dropped from a file manager opens as a chosen one.
    setAcceptDrops(true);
    // A close asked for during a run is held until the run has ended, also one from the system.
    passBlockedCloses(this);
    FormCreate();
}

TForm1::~TForm1()
{
    // The dialog is owned by the entry routine; it is only parented here for its modality.
    if (m_dialog && m_dialog->parentWidget() == this)
        m_dialog->setParent(nullptr, m_dialog->windowFlags());
}

void TForm1::FormCreate()
{
    // A registry.ini that cannot be taken is shown; the other places still count.
    guarded([&] { SqlPlus->reload(); });
    // The store answers from another process: the window shows without waiting for it, and the
    // box fills when the answer comes, unless the user has typed in it meanwhile. Even asking
    // costs the first paint some time (the store's library loads, the bus is called), so the
    // question goes out once the window is painted.
    m_passwordPending = true;
}

void TForm1::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_passwordAsked && !m_askAfterPaint) {
        m_askAfterPaint = true;
        QTimer::singleShot(0, this, [this] { askDefaultPassword(); });
    }
}

void TForm1::askDefaultPassword()
{
    if (m_passwordAsked)
        return;
    m_passwordAsked = true;
    auto answer = [this](const QString& password) { takeDefaultPassword(password); };
    if (const PasswordSource& source = passwordSource())
        source(this, answer);
    else
        readDefaultPasswordLater(this, answer);
}

bool TForm1::passwordBoxUntouched() const
{
    return !edtPass->isModified() && edtPass->text().isEmpty();
}

void TForm1::takeDefaultPassword(const QString& password)
{
    if (!m_passwordPending)
        return;
    m_passwordPending = false;
    if (passwordBoxUntouched())
        edtPass->setText(password);
    // A dialog opened before the answer takes the box's text, as it would have at its opening.
    if (Form2 && Form2->passwordPending())
        Form2->takePassword(edtPass->text());
}

QString TForm1::oracleHome() const
{
    const SqlPlusToRun sqlPlus = SqlPlus->toRun();
    return sqlPlus.client ? QString::fromStdString(sqlPlus.client->home) : QString();
}

void TForm1::btnGetScriptClick()
{
    ++m_busy;
    guarded([&] {
        const ScriptChooser& chooser = scriptChooser();
        const QString chosen = chooser ? chooser(*Dialog) : runFileDialog(*Dialog);
        if (!chosen.isEmpty())
            openScript(chosen);
    });
    endBusy();
}

void TForm1::openScript(const QString& chosen)
{
    // The shelf stays usable during a run: a script opened from it waits for the dialog.
    if (Form2 && Form2->isVisible()) {
        Form2->raise();
        Form2->activateWindow();
        return;
    }
    ++m_busy;
    guarded([&] {
        // The full path in the platform's own spelling, for the caption and the command lines.
        const QFileInfo info(chosen);
        const QString script = QDir::toNativeSeparators(info.absoluteFilePath());
        // The dialog opens again in the script's folder with its name selected. The folder is
        // set on its own: the Windows dialog takes only the name of a selected path and opens
        // in its own folder otherwise (the Desktop).
        Dialog.openNextOn(info.absolutePath(), info.absoluteFilePath());
        // A stored password still on its way comes to the dialog when it arrives, unless the
        // user has typed one; OK pressed before waits for it.
        const bool passwordComing = m_passwordPending && passwordBoxUntouched();
        if (passwordComing)
            askDefaultPassword();
        OracleHome = oracleHome();
        // Modal to this window only: the text windows and the shelf stay usable during a run.
        if (Form2->parentWidget() != this)
            Form2->setParent(this, Form2->windowFlags());
        m_dialog = Form2;
        Form2->setWindowModality(Qt::WindowModal);
        Form2->setSqlPlus(SqlPlus->toRun());
        Form2->setPasswordPending(passwordComing);
        struct PendingPasswordCleared
        {
            ~PendingPasswordCleared() { Form2->setPasswordPending(false); }
        } pendingCleared;
        try {
            Form2->Run(OracleHome, edtAdmin->text(), edtPass->text(), edtHost->text(), script);
        } catch (const FileError& error) {
            // The script could not be read: the message says which file.
            showExceptionBox(QString::fromLocal8Bit(error.what()), script);
            return;
        }
        RecentScripts::instance().noteOpened(script);
        // A close agreed to meanwhile ends the program without a new window.
        if (m_closeAgreed)
            return;
        if (const std::optional<SpoolOfRun>& spool = Form2->spoolOfRun())
            showSpoolOfRun(*spool, this);
    });
    endBusy();
}

void TForm1::openScriptLater(const QString& chosen)
{
    QTimer::singleShot(0, this, [this, chosen] { openScript(chosen); });
}

void TForm1::openShelf(const QString& folder)
{
    if (!m_shelf) {
        m_shelf = new ShelfWindow(this);
        // Not this window's transient: the dialog, modal to this window, would block it too.
        m_shelf->winId();
        m_shelf->windowHandle()->setTransientParent(nullptr);
        connect(m_shelf, &ShelfWindow::scriptOpened, this, &TForm1::openScript);
    }
    m_shelf->showOn(folder);
}

void TForm1::endBusy()
{
    if (--m_busy == 0 && m_closePending) {
        m_closePending = false;
        close();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    acceptAsCopy(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    acceptAsCopy(event);
}

void TForm1::dropEvent(QDropEvent* event)
{
    if (acceptAsCopy(event))
        openScriptLater(droppedScript(event->mimeData()));
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // The default button of a plain window: Enter in any field presses it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        btnGetScript->isEnabled()) {
        btnGetScript->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    event->setAccepted(mayClose());
}

bool TForm1::mayClose()
{
    // Closing this window ends the program, so the other windows are asked first: a running
    // SQL*Plus as the console's close box asks, then the file windows with unsaved changes.
    // Any "Cancel" keeps every window open.
    if (m_closeAsking)
        return false;
    if (!m_closeAgreed) {
        if (!confirmEndingChildren())
            return false;
        m_closeAsking = true;
        m_inClose = true;
        closeFileWindows([this](bool allClosed) {
            m_closeAsking = false;
            if (!allClosed)
                return;
            m_closeAgreed = true;
            endChildren();
            // Closes at once when idle; while OK runs, when SQL*Plus has ended.
            if (Form2 && Form2->isVisible())
                Form2->close();
            // Answered later than the close: the window closes again.
            if (!m_inClose)
                QTimer::singleShot(0, this, [this] { close(); });
        });
        m_inClose = false;
        if (!m_closeAgreed)
            return false;
    }
    // A wait still running (SQL*Plus ending, Notepad) returns first; the window stays till then.
    if (m_busy > 0) {
        m_closePending = true;
        return false;
    }
    m_closeAgreed = false;
    return true;
}

} // namespace tavrel
