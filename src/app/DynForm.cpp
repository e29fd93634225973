#include "DynForm.h"

#include "Application.h"
#include "FileViewer.h"
#include "MessageBoxes.h"
#include "ScriptRewrite.h"
#include "SqlPlusCommand.h"
#include "WinExecExt.h"
#include "ui_DynForm.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <string>

namespace tavrel {

namespace {

// Script text and names are 8-bit text in the system's code page.
std::string toBytes(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString fromBytes(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

constexpr int kClientWidth = 487;
constexpr int kRowPitch = 24;
constexpr int kLabelLeft = 8;
constexpr int kEditLeft = 240;
constexpr int kEditWidth = 240;
// Below the second button row the designed dialog leaves 24 * 4 - 36 pixels, room for three
// remarks; a taller remarks box grows the dialog instead of covering buttons.
constexpr int kRoomBelowButtons = 60;
// From the last row's top to the first button row: 24 * 1.5, truncated.
constexpr int kRowsToButtons = 36;
// Title bar and border of a dialog not shown yet, whose frame the window system has not told.
constexpr int kFrameGuess = 32;

// The lines of a text box as it shows them: a line that the box wraps counts as one line per
// row on screen, cut where the box wraps it. An empty last line is not a line of its own.
std::vector<std::string> displayedLines(const QPlainTextEdit& box)
{
    std::vector<std::string> lines;
    QTextDocument* document = box.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // Blocks out of view are laid out only when asked for.
        if (layout->lineCount() == 0)
            document->documentLayout()->blockBoundingRect(block);
        const QString text = block.text();
        if (layout->lineCount() == 0) {
            lines.push_back(toBytes(text));
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.push_back(toBytes(text.mid(line.textStart(), line.textLength())));
        }
    }
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TForm2>())
{
    ui->setupUi(this);
    btnOK = ui->btnOK;
    btnClose = ui->btnClose;
    Panel1 = ui->Panel1;
    btnValues = ui->btnValues;
    Memo1 = ui->Memo1;
    btnReMap = ui->btnReMap;
    btnSetRemark = ui->btnSetRemark;
    btnViewScript = ui->btnViewScript;
    move(388, 146);
    setFixedSize(size());
    // 16 pixels per remark hold one line of the 11-pixel font only with a thin margin.
    Memo1->document()->setDocumentMargin(1);

    m_rowArea = new QScrollArea(this);
    m_rowArea->setObjectName(QStringLiteral("rowArea"));
    m_rowArea->setFrameShape(QFrame::NoFrame);
    m_rowArea->setFocusPolicy(Qt::NoFocus);
    m_rowArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowArea->setWidgetResizable(false);
    m_rowContent = new QWidget;
    m_rowContent->setObjectName(QStringLiteral("rowContent"));
    m_rowArea->setWidget(m_rowContent);
    m_rowArea->lower();
    // An accelerator may move the focus to a row scrolled out of view: bring it in.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_rowContent->isAncestorOf(now))
            m_rowArea->ensureWidgetVisible(now);
    });

    connect(btnOK, &QPushButton::clicked, this, &TForm2::btnOKClick);
    connect(btnClose, &QPushButton::clicked, this, &TForm2::btnCloseClick);
    connect(btnReMap, &QPushButton::clicked, this, &TForm2::btnReMapClick);
    connect(btnValues, &QPushButton::clicked, this, &TForm2::btnValuesClick);
    connect(btnSetRemark, &QPushButton::clicked, this, &TForm2::btnSetRemarkClick);
    connect(btnViewScript, &QPushButton::clicked, this, &TForm2::btnViewScriptClick);
}

TForm2::~TForm2() = default;

void TForm2::btnOKClick()
{
    guarded([&] {
        std::vector<std::string> values;
        bool allFilled = true;
        for (const QLineEdit* edit : m_edits) {
            // Only a box with no characters is blank; one of spaces passes.
            if (edit->text().isEmpty())
                allFilled = false;
            values.push_back(toBytes(edit->text()));
        }
        if (!allFilled) {
            showErrorBox(QStringLiteral("Some fields are blank. You have to fill all fields!"));
            return;
        }

        setCommandButtonsEnabled(false);
        m_running = true;
        struct Restore
        {
            TForm2* form;
            ~Restore()
            {
                form->m_running = false;
                form->setCommandButtonsEnabled(true);
            }
        } restore{this};

        ChildCommand command;
        command.program = QDir::toNativeSeparators(fromBytes(sqlPlusProgram(toBytes(OraHome))));
        const std::vector<std::string> words =
            sqlPlusArguments(toBytes(UserName), toBytes(Password), toBytes(HostName),
                             toBytes(QDir::toNativeSeparators(ScriptFile)), values);
        for (const std::string& word : words)
            command.arguments.append(fromBytes(word));

        // A SQL*Plus that did not start wrote no spool file: nothing to show then.
        if (ExecAndWait(command) && !SpoolFile.isEmpty())
            RunResult = fromBytes(resolveSpoolName(toBytes(SpoolFile), values));
        accept();
    });
}

QString TForm2::Run(const QString& oraHome, const QString& userName, const QString& password,
                    const QString& hostName, const QString& scriptFile)
{
    OraHome = oraHome;
    UserName = userName;
    Password = password;
    HostName = hostName;
    ScriptFile = scriptFile;
    Panel1->setText(UserName + QLatin1Char('/') + QString(Password.size(), QLatin1Char('*')) +
                    QLatin1Char('@') + HostName);
    MkForm();
    setWindowTitle(ScriptFile);
    RunResult.clear();
    exec();
    return RunResult;
}

void TForm2::MkForm()
{
    Directives read = ReadDirectives(ScriptFile.toUtf8().toStdString());
    m_directives = std::move(read);
    SpoolFile = fromBytes(m_directives.spoolFile);

    // Rows are built out of sight: a shown parent would lay out and repaint for every child.
    m_rowContent->hide();
    for (QLabel* label : m_labels)
        delete label;
    for (QLineEdit* edit : m_edits)
        delete edit;
    m_labels.clear();
    m_edits.clear();

    QStringList remarks;
    for (const std::string& remark : m_directives.remarks)
        remarks.append(fromBytes(remark));
    Memo1->setPlainText(remarks.join(QLatin1Char('\n')));

    const int n = m_directives.paramCount();
    m_labels.reserve(static_cast<std::size_t>(n));
    m_edits.reserve(static_cast<std::size_t>(n));
    const int contentTop = Panel1->height();
    // Created in parameter order, label before edit box: the edit boxes follow the designed
    // controls in tab order.
    for (int k = 1; k <= n; ++k) {
        const auto entry = static_cast<std::size_t>(k - 1);
        auto* label = new QLabel(m_rowContent);
        label->setTextFormat(Qt::PlainText);
        label->setText(fromBytes(m_directives.paramNames[entry]));
        label->move(kLabelLeft, kRowPitch * k - contentTop);

        auto* edit = new QLineEdit(m_rowContent);
        edit->setText(fromBytes(m_directives.paramDefaults[entry]));
        edit->setProperty("tag", k);
        edit->setGeometry(kEditLeft, kRowPitch * k - contentTop, kEditWidth,
                          edit->sizeHint().height());
        // The label's "&" accelerator moves the focus to its edit box.
        label->setBuddy(edit);
        label->adjustSize();
        m_labels.push_back(label);
        m_edits.push_back(edit);
    }
    placeControls(n, static_cast<int>(m_directives.remarks.size()));
    m_rowContent->show();
}

void TForm2::placeControls(int n, int m)
{
    const int buttonHeight = btnOK->height();
    const QRect available = screen()->availableGeometry();
    int frame = frameGeometry().height() - height();
    if (frame <= 0)
        frame = kFrameGuess;
    const int maxClientHeight = available.height() - frame;

    // Two lines of the 8-point font per remark, but never more than leaves the buttons and
    // one row on the screen; the box scrolls the rest.
    const int memoHeight =
        std::max(1, std::min(16 * m + 1, maxClientHeight - kRoomBelowButtons - 2 * buttonHeight));
    const int roomBelowButtons = std::max(kRoomBelowButtons, memoHeight);

    int clientHeight =
        kRowPitch * (n + 4) + 2 * buttonHeight + (roomBelowButtons - kRoomBelowButtons);
    int clientWidth = kClientWidth;
    int buttonTop = kRowPitch * n + kRowsToButtons;
    const bool scrolls = clientHeight > maxClientHeight;
    if (scrolls) {
        clientHeight = maxClientHeight;
        buttonTop = clientHeight - roomBelowButtons - 2 * buttonHeight;
        clientWidth += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }

    const int contentTop = Panel1->height();
    m_rowContent->resize(kClientWidth, kRowPitch * n + 12);
    const int viewBottom = scrolls ? buttonTop - (kRowsToButtons - kRowPitch) : buttonTop;
    m_rowArea->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_rowArea->setGeometry(0, contentTop, clientWidth, std::max(0, viewBottom - contentTop));
    m_rowArea->verticalScrollBar()->setValue(0);

    for (QPushButton* button : {btnOK, btnClose, btnReMap, btnValues})
        button->move(button->x(), buttonTop);
    for (QPushButton* button : {btnSetRemark, btnViewScript})
        button->move(button->x(), buttonTop + buttonHeight);

    Panel1->setGeometry(0, 0, clientWidth, Panel1->height());
    Memo1->setGeometry(0, clientHeight - memoHeight, clientWidth, memoHeight);
    setFixedSize(clientWidth, clientHeight);
    if (scrolls)
        move(x(), available.top());
}

void TForm2::btnCloseClick()
{
    guarded([&] {
        RunResult.clear();
        reject();
    });
}

void TForm2::btnReMapClick()
{
    storeEditTexts(
        QStringLiteral("Are you shure to redefine parameter names to entered into edit boxes?"),
        "MAP");
}

void TForm2::btnValuesClick()
{
    storeEditTexts(
        QStringLiteral("Are you shure to set parameter default values to entered into edit boxes?"),
        "DEF");
}

void TForm2::storeEditTexts(const QString& question, std::string_view kind)
{
    guarded([&] {
        if (!confirmBox(question))
            return;
        std::vector<std::string> entries;
        entries.reserve(m_edits.size());
        // Blank boxes too: entry k-1 must stay parameter k's.
        for (const QLineEdit* edit : m_edits)
            entries.push_back(toBytes(edit->text()));
        // A refused rewrite has told the user itself; the rows then show the file as it is.
        rewriteScript(ScriptFile, entries, kind, true);
        MkForm();
    });
}

void TForm2::btnSetRemarkClick()
{
    guarded([&] {
        if (!confirmBox(QStringLiteral("Are you shure to apply remarks to script?")))
            return;
        rewriteScript(ScriptFile, displayedLines(*Memo1), "REM", false);
        MkForm();
    });
}

void TForm2::btnViewScriptClick()
{
    // The buttons stay usable meanwhile; only a close waits until the script is closed again.
    ++m_viewing;
    guarded([&] { showFile(ScriptFile); });
    if (--m_viewing == 0 && m_pendingDone) {
        const int result = *m_pendingDone;
        m_pendingDone.reset();
        QDialog::done(result);
    }
}

void TForm2::done(int result)
{
    if (m_viewing > 0) {
        m_pendingDone = result;
        return;
    }
    QDialog::done(result);
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // The close box takes effect when OK has finished, which closes the dialog itself. During
    // View Script the base class's reject() comes to done(), which holds it.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm2::setCommandButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {btnOK, btnClose, btnReMap, btnValues, btnSetRemark, btnViewScript})
        button->setEnabled(enabled);
}

} // namespace tavrel
