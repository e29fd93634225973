#include "app/DynForm.h"

#include "app/ElidingLabel.h"
#include "app/SqlPlusRun.h"
#include "app/base/Application.h"
#include "app/base/CommandPrompt.h"
#include "app/base/EventWait.h"
#include "app/base/MessageBoxes.h"
#include "app/base/NativePath.h"
#include "app/base/ScreenPlacement.h"
#include "app/osutils/FileViewer.h"
#include "app/osutils/WinExecExt.h"
#include "core/ScriptWriter.h"
#include "core/SqlPlusCommand.h"
#include "platform/ChildFile.h"
#include "platform/ChildPath.h"
#include "platform/ScriptFile.h"
#include "platform/ScriptFormFile.h"
#include "platform/ScriptRewrite.h"
#include "platform/SqlPlusClient.h"
#include "ui_DynForm.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFont>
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
#include <memory>
#include <string>

namespace tavrel {

namespace {

// What a line edit shows for a character: it draws control characters (but the tab) and the
// line and paragraph separators as blanks. A pasted line break thus shows as a blank, and the
// text the box holds must then be that blank too, for the run and the script alike.
bool showsAsBlank(QChar c)
{
    return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter;
}

QString asShown(QString text)
{
    for (QChar& c : text) {
        if (showsAsBlank(c))
            c = QLatin1Char(' ');
    }
    return text;
}

QString describeCharacter(char32_t c)
{
    const QString hex =
        QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return hex;
    return QStringLiteral("\"%1\" (%2)").arg(QString::fromUcs4(&c, 1), hex);
}

// Where a label that no annotation names comes from, as its tooltip tells.
QString labelOrigin(LabelSource source)
{
    switch (source) {
    case LabelSource::Usage:
        return QStringLiteral("from the script's usage line");
    case LabelSource::Argument:
        return QStringLiteral("from the script's ARGUMENT command");
    case LabelSource::Define:
        return QStringLiteral("from the script's DEFINE of the parameter");
    case LabelSource::Prompt:
        return QStringLiteral("from the script's PROMPT line");
    case LabelSource::None:
    case LabelSource::Map:
        break;
    }
    return {};
}

constexpr QPoint kDesignedPosition(388, 146);
constexpr int kClientWidth = 487;
constexpr int kRowPitch = 24;
// The first row's top; the rows follow it at the pitch.
constexpr int kFirstRowTop = 24;
// The least room between one row's edit box and the next: a style with taller edit boxes
// spreads the rows.
constexpr int kRowGap = 2;
constexpr int kLabelLeft = 8;
constexpr int kEditLeft = 240;
constexpr int kEditWidth = 240;
// A label ends this far before its edit box at the most.
constexpr int kLabelGap = 4;
// Below the second button row the designed dialog leaves 24 * 4 - 36 pixels, room for three
// remarks; a taller remarks box grows the dialog instead of covering buttons.
constexpr int kRoomBelowButtons = 60;
// From the last row's top to the first button row: a pitch and this, which makes the designed
// 24 * 1.5, truncated.
constexpr int kRowsToButtons = 12;
// Title bar and border of a dialog not shown yet, whose frame the window system has not told.
constexpr int kFrameGuess = 32;

// The lines of a text box as it shows them: a line that the box wraps counts as one line per
// row on screen, cut where the box wraps it. An empty last line is not a line of its own.
QStringList displayedLines(const QPlainTextEdit& box)
{
    QStringList lines;
    QTextDocument* document = box.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // Blocks out of view are laid out only when asked for.
        if (layout->lineCount() == 0)
            document->documentLayout()->blockBoundingRect(block);
        const QString text = block.text();
        if (layout->lineCount() == 0) {
            lines.append(text);
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
    }
    if (!lines.isEmpty() && lines.back().isEmpty())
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
    placeOnScreen(this, kDesignedPosition);
    setFixedSize(size());
    // 16 pixels per remark hold one line of the 11-pixel font only with a thin margin.
    Memo1->document()->setDocumentMargin(1);
    // What a screen reader reads for the box, which has no label of its own.
    Memo1->setAccessibleName(QStringLiteral("Remarks"));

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
        std::vector<BoxEntry> boxes;
        boxes.reserve(m_edits.size());
        for (std::size_t k = 1; k <= m_edits.size(); ++k)
            boxes.push_back({m_edits[k - 1]->text(), m_form.boxes[k - 1].optional});
        const std::optional<std::size_t> passed = passedBoxCount(boxes);
        if (!passed) {
            showErrorBox(QStringLiteral("Some fields are blank. You have to fill all fields!"));
            return;
        }

        // Every word in the script's encoding, so that an untouched default reaches SQL*Plus
        // as the bytes the script holds. Nothing runs when one cannot be written in it.
        std::vector<std::string> values;
        for (std::size_t k = 1; k <= *passed; ++k) {
            // Named as a screen reader names the box: by its label, when it has one.
            const QString number = QString::number(k), name = m_edits[k - 1]->accessibleName();
            checkValueForSqlPlus(
                boxes[k - 1].text,
                name == QStringLiteral("Parameter ") + number
                    ? QStringLiteral("parameter &") + number
                    : QStringLiteral("parameter &%1 (%2)").arg(number, name.trimmed()));
            const auto value =
                encoded(boxes[k - 1].text, QStringLiteral("The value of parameter &%1").arg(k),
                        isHidden(k));
            if (!value)
                return;
            values.push_back(*value);
        }
        // Pressed before the stored password has come: it comes within the store's timeout. The
        // commands wait with OK, and the close box waits for OK, as during a run.
        if (m_passwordPending) {
            setCommandButtonsEnabled(false);
            m_running = true;
            EventWait wait;
            m_passwordWait = &wait;
            wait.wait();
            m_passwordWait = nullptr;
            m_running = false;
            setCommandButtonsEnabled(true);
        }
        const auto user = encoded(UserName, QStringLiteral("The user name"));
        const auto password =
            user ? encoded(Password, QStringLiteral("The password"), true) : std::nullopt;
        const auto host = password ? encoded(HostName, QStringLiteral("The host")) : std::nullopt;
        if (!host)
            return;
        const QString scriptPath = QDir::toNativeSeparators(ScriptFile);
        checkScriptPathForSqlPlus(scriptPath);

        // SQL*Plus runs in the script's folder, where relative spool names are the script's,
        // or not at all: a start in another folder would write and show files from there.
        const QString folder = QDir::toNativeSeparators(QFileInfo(ScriptFile).absolutePath());
        const std::optional<std::string> childFolder = workingFolderForChild(nativePath(folder));
        if (!childFolder) {
            showErrorBox(QStringLiteral("SQL*Plus cannot be started in the script's folder %1: "
                                        "its path is longer than Windows lets a program start "
                                        "in (260 characters), and the drive keeps no short name "
                                        "for it. Move the script to a folder with a shorter "
                                        "path.")
                             .arg(folder));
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

        SqlPlusRun run{OraHome, *user, *password, *host, values, scriptPath, m_sqlPlus};
        run.workingFolder = pathFromNative(*childFolder);
        QStringList promptPieces;
        for (const std::string& piece : m_form.sqlPrompt)
            promptPieces.append(decoded(piece));
        run.commandPrompt = commandPromptOf(promptPieces);

        // The spool name is the script's bytes with the values, in the script's encoding:
        // SQL*Plus names the file with exactly these bytes.
        SpoolOfRun spool;
        const std::string runFolder = nativePath(run.workingFolder);
        const ScriptSpool* named = ownSpool(m_form, m_annotations.spoolFile);
        const SubstitutionVariables& variables = named ? named->variables : SubstitutionVariables();
        spool.childName = resolveSpoolName(m_annotations.spoolFile, values, variables);
        if (knownSpoolPart(m_annotations.spoolFile, values, variables) != spool.childName)
            spool.childName.clear(); // the run alone knows the name
        spool.shownName = decoded(spool.childName);
        spool.childPath = childPathIn(runFolder, spool.childName);
        spool.runFolder = QDir::fromNativeSeparators(run.workingFolder);
        spool.spools = !m_form.spools.empty() || !m_annotations.spoolFile.empty();
        // Where the run may write: its working folder, and the folders that the spool lines
        // of the script and of the scripts it calls name, as far as they are known now.
        std::vector<std::string> folders{runFolder};
        for (const ScriptSpool& line : m_form.spools) {
            const std::string known = knownSpoolPart(line.name, values, line.variables);
            if (!known.empty())
                folders.push_back(folderPart(childPathIn(runFolder, known)));
        }
        spool.before = std::make_shared<const FolderSnapshot>(std::move(folders));

        // Read before the start: a file changed since then is this run's (SpoolShow.h).
        spool.started = systemTimeNow();
        spool.end = runSqlPlus(run);
        // Not started: its box has said why (or the user kept the password off SQL*Plus's
        // command line); the dialog stays with its values, as when none is found.
        if (!spool.end)
            return;
        // Before the files: a failed run's files are no good run's result.
        reportFailedEnd(spool.end, QStringLiteral("SQL*Plus"));
        RunResult = spool.shownName;
        m_spoolOfRun = std::move(spool);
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
    showLogon();
    MkForm();
    setWindowTitle(shownPath(ScriptFile));
    RunResult.clear();
    // Each opening starts in the first box, or on OK when there is none: not where a run's
    // disabled buttons or a click of the last opening left the focus.
    if (m_edits.empty())
        btnOK->setFocus(Qt::OtherFocusReason);
    else
        m_edits.front()->setFocus(Qt::OtherFocusReason);
    m_spoolOfRun.reset();
    exec();
    return RunResult;
}

void TForm2::showLogon()
{
    Panel1->setText(
        QString::fromStdString(shownLogon(UserName.toStdString(), Password.toStdString(),
                                          HostName.toStdString(), platformPasswordEntry())));
}

void TForm2::takePassword(const QString& password)
{
    if (!m_passwordPending)
        return;
    m_passwordPending = false;
    Password = password;
    showLogon();
    if (m_passwordWait)
        m_passwordWait->finish();
}

void TForm2::MkForm()
{
    // The snapshot and the form from the same bytes, read as the shelf and tavrel-inspect read
    // them: a change after the read shows as a change at the next store. One encoding for the
    // whole script, from all of its bytes.
    const std::string path = nativePath(ScriptFile); // the name's own bytes
    ScriptReader reader;
    ScriptRead both = reader.read(path);
    TextEncoding encoding = TextEncoding::forScript(both.snapshot, clientEncoding(m_sqlPlus));
    // Called scripts are found where SQL*Plus finds them: it runs in the script's folder.
    ScriptForm form = readScriptFormFile(path, both.annotations,
                                         nativePath(QFileInfo(ScriptFile).absolutePath()));
    m_snapshot = std::move(both.snapshot);
    m_encoding = std::move(encoding);
    m_annotations = std::move(both.annotations);
    m_form = std::move(form);

    // Rows are built out of sight: a shown parent would lay out and repaint for every child.
    m_rowContent->hide();
    for (QLabel* label : m_labels)
        delete label;
    for (QLineEdit* edit : m_edits)
        delete edit;
    m_labels.clear();
    m_edits.clear();

    QStringList remarks;
    for (const std::string& remark : m_annotations.remarks)
        remarks.append(decoded(remark));
    Memo1->setPlainText(remarks.join(QLatin1Char('\n')));
    // Called scripts that are missing: the remarks are what the script tells of itself.
    QStringList notes;
    for (const std::string& note : m_form.notes)
        notes.append(QString::fromStdString(note));
    Memo1->setToolTip(notes.join(QLatin1Char('\n')));

    const int n = m_form.boxCount();
    m_labels.reserve(static_cast<std::size_t>(n));
    m_edits.reserve(static_cast<std::size_t>(n));
    const int contentTop = Panel1->height();
    const int pitch = rowPitch();
    // Created in parameter order, label before edit box: the edit boxes follow the designed
    // controls in tab order.
    for (int k = 1; k <= n; ++k) {
        const FormBox& box = m_form.boxes[static_cast<std::size_t>(k - 1)];
        const int top = kFirstRowTop + pitch * (k - 1) - contentTop;
        auto* label = new ElidingLabel(m_rowContent);
        // Beside the middle of a box taller than the designed one.
        label->move(kLabelLeft, top + (pitch - kRowPitch) / 2);
        // A label the script's own text gives, not an annotation, looks and says so.
        const QString origin = labelOrigin(box.source);
        if (!origin.isEmpty()) {
            QFont font = label->font();
            font.setItalic(true);
            label->setFont(font);
        }

        auto* edit = new QLineEdit(m_rowContent);
        edit->setText(decoded(box.startValue));
        if (box.hidden)
            edit->setEchoMode(QLineEdit::Password);
        edit->setProperty("tag", k);
        // What is typed or pasted is what the box shows: a line break becomes a blank.
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
            if (std::none_of(text.begin(), text.end(), showsAsBlank))
                return;
            const int cursor = edit->cursorPosition();
            edit->setText(asShown(text));
            edit->setCursorPosition(cursor);
        });
        edit->setGeometry(kEditLeft, top, kEditWidth, edit->sizeHint().height());
        // The label's "&" accelerator moves the focus to its edit box.
        label->setBuddy(edit);
        label->setCaption(decoded(box.label), kEditLeft - kLabelGap - kLabelLeft, origin);
        const QString caption = label->shownCaption();
        edit->setAccessibleName(caption.trimmed().isEmpty() ? QStringLiteral("Parameter %1").arg(k)
                                                            : caption);
        edit->setAccessibleDescription(origin);
        m_labels.push_back(label);
        m_edits.push_back(edit);
    }
    placeControls(n, pitch, static_cast<int>(m_annotations.remarks.size()));
    m_rowContent->show();
}

int TForm2::rowPitch()
{
    // The boxes of the rows are all alike: one made where they are is as high as theirs.
    const QLineEdit probe(m_rowContent);
    return std::max(kRowPitch, probe.sizeHint().height() + kRowGap);
}

void TForm2::placeControls(int n, int pitch, int m)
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

    // At the designed pitch: buttons at 24 * n + 36, client height 24 * (n + 4) plus the two
    // button rows.
    const int rowsHeight = pitch * n + kRowsToButtons;
    int buttonTop = kFirstRowTop + rowsHeight;
    int clientHeight = buttonTop + 2 * buttonHeight + roomBelowButtons;
    int clientWidth = kClientWidth;
    const bool scrolls = clientHeight > maxClientHeight;
    if (scrolls) {
        clientHeight = maxClientHeight;
        buttonTop = clientHeight - roomBelowButtons - 2 * buttonHeight;
        clientWidth += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }

    const int contentTop = Panel1->height();
    m_rowContent->resize(kClientWidth, rowsHeight);
    const int viewBottom = scrolls ? buttonTop - kRowsToButtons : buttonTop;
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
    // From the designed place each time: a tall dialog moved up for one script does not stay
    // up for the next one.
    placeOnScreen(this, kDesignedPosition);
}

void TForm2::btnCloseClick()
{
    guarded([&] {
        RunResult.clear();
        m_spoolOfRun.reset();
        reject();
    });
}

void TForm2::btnReMapClick()
{
    storeEditTexts(
        QStringLiteral("Are you shure to redefine parameter names to entered into edit boxes?"),
        AnnotationKind::Map);
}

void TForm2::btnValuesClick()
{
    storeEditTexts(
        QStringLiteral("Are you shure to set parameter default values to entered into edit boxes?"),
        AnnotationKind::Def);
}

void TForm2::storeEditTexts(const QString& question, AnnotationKind kind)
{
    guarded([&] {
        if (!confirmBox(question))
            return;
        QStringList texts;
        // Blank boxes too: entry k-1 must stay parameter k's. A masked box's secret is not
        // written into the script as a default: its default stays what the script has.
        for (std::size_t k = 1; k <= m_edits.size(); ++k) {
            if (kind == AnnotationKind::Def && isHidden(k))
                texts.append(k <= m_annotations.paramDefaults.size()
                                 ? decoded(m_annotations.paramDefaults[k - 1])
                                 : QString());
            else
                texts.append(m_edits[k - 1]->text());
        }
        storeEntries(texts, kind);
    });
}

void TForm2::btnSetRemarkClick()
{
    guarded([&] {
        if (!confirmBox(QStringLiteral("Are you shure to apply remarks to script?")))
            return;
        storeEntries(displayedLines(*Memo1), AnnotationKind::Rem);
    });
}

void TForm2::storeEntries(const QStringList& texts, AnnotationKind kind)
{
    const bool names = kind == AnnotationKind::Map;
    const bool numbered = isNumbered(kind);
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString where = numbered ? QStringLiteral("Parameter &%1").arg(i + 1)
                                       : QStringLiteral("Remark line %1").arg(i + 1);
        const auto entry =
            encoded(texts[i], where, numbered && isHidden(static_cast<std::size_t>(i + 1)));
        if (!entry)
            return;
        // Every box may be stored, those only a called script uses included.
        const int boxCount = m_form.boxCount();
        const EntryCheck check = checkEntry(kind, *entry, boxCount);
        QString reason;
        switch (check.problem) {
        case EntryProblem::None:
            break;
        case EntryProblem::Star:
            reason =
                QStringLiteral("a %1 cannot contain \"*\": the script would keep only the text "
                               "before it")
                    .arg(names ? QStringLiteral("name") : QStringLiteral("default value"));
            break;
        case EntryProblem::CommentEnd:
            reason =
                QStringLiteral("a remark cannot contain \"*/\": it would end the comment early "
                               "and SQL*Plus would run the rest of the line");
            break;
        case EntryProblem::ReferenceAbove:
            reason =
                QStringLiteral("\"&%1\" refers to a parameter the script does not have (it has "
                               "%2): the form would grow by rows")
                    .arg(check.reference)
                    .arg(boxCount);
            break;
        case EntryProblem::ReferenceAboveMax:
            reason = QStringLiteral("\"&%1\" is above the limit of %2 parameters: the script could "
                                    "not be opened again")
                         .arg(check.reference)
                         .arg(kMaxParameters);
            break;
        }
        if (!reason.isEmpty()) {
            showErrorBox(QStringLiteral("%1: %2. Nothing was written.").arg(where, reason));
            return;
        }
        entries.push_back(*entry);
    }

    const Rewrite rewrite = rewriteScript(nativePath(ScriptFile), m_snapshot, entries, kind);
    switch (rewrite.result) {
    case RewriteResult::Rewritten:
        MkForm();
        break;
    case RewriteResult::Refused:
        // The boxes keep what the user typed: only a rewritten script rebuilds them.
        showErrorBox(QString::fromStdString(rewrite.refusal));
        break;
    case RewriteResult::Changed:
        showErrorBox(QStringLiteral("The script has been changed on disk since this dialog read "
                                    "it, so nothing was written. The dialog now shows the "
                                    "script as it is."));
        MkForm();
        break;
    }
}

std::optional<std::string> TForm2::encoded(const QString& text, const QString& where,
                                           bool secret) const
{
    char32_t lacking = 0;
    if (auto bytes = m_encoding.encode(text.toStdString(), &lacking))
        return bytes;
    const QString encoding = QString::fromStdString(m_encoding.name());
    showErrorBox(secret ? QStringLiteral("%1 holds a character that the script's encoding, %2, "
                                         "cannot hold. Nothing was run or written.")
                              .arg(where, encoding)
                        : QStringLiteral("%1 holds the character %2, which the script's "
                                         "encoding, %3, cannot hold. Nothing was run or written.")
                              .arg(where, describeCharacter(lacking), encoding));
    return std::nullopt;
}

QString TForm2::decoded(const std::string& bytes) const
{
    return QString::fromStdString(m_encoding.decode(bytes));
}

bool TForm2::isHidden(std::size_t k) const
{
    return k >= 1 && k <= m_form.boxes.size() && m_form.boxes[k - 1].hidden;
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
    // No default button: Enter presses the button that has the focus, and nothing else.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled() && isAncestorOf(button))
            button->click();
        event->accept();
        return;
    }
    // Escape is Close, and like it does nothing during a run.
    if (event->key() == Qt::Key_Escape) {
        btnClose->click();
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
