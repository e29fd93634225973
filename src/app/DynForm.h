#pragma once

// The parameter dialog: one labelled edit box per script parameter, built from the script's
// annotations, and the run of SQL*Plus on the script with the entered values.

#include "app/SpoolShow.h"
#include "app/SqlPlusClients.h"
#include "core/ScriptAnnotations.h"
#include "core/ScriptForm.h"
#include "core/ScriptSnapshot.h"
#include "platform/TextEncoding.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace Ui {
class TForm2;
}

namespace tavrel {

class EventWait;

class TForm2 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    QPushButton* btnOK;
    QPushButton* btnClose;
    QLabel* Panel1;
    QPushButton* btnValues;
    QPlainTextEdit* Memo1;
    QPushButton* btnReMap;
    QPushButton* btnSetRemark;
    QPushButton* btnViewScript;

    void btnOKClick();
    // Shows the dialog for a script and returns the spool file to show, or empty. Throws the
    // reader's errors before the dialog is shown.
    QString Run(const QString& oraHome, const QString& userName, const QString& password,
                const QString& hostName, const QString& scriptFile);
    // The SQL*Plus that OK starts from now on: the client given, or, with none, an error box
    // that lists the places looked at. Until it is set, OK starts the program in the Oracle
    // home given to Run (sqlPlusProgramPath), in this process's environment.
    void setSqlPlus(const SqlPlusToRun& sqlPlus) { m_sqlPlus = sqlPlus; }
    // The password given to the next Run is still on its way (the stored one, asked for after
    // start-up): the logon line shows it and OK uses it once takePassword() brings it; OK
    // pressed before that waits for it. Cleared by takePassword() or setPasswordPending(false).
    void setPasswordPending(bool pending) { m_passwordPending = pending; }
    bool passwordPending() const { return m_passwordPending; }
    void takePassword(const QString& password);
    // Rebuilds rows, remarks and size from the current script. Throws the reader's errors
    // before anything on the dialog has changed.
    void MkForm();
    void btnCloseClick();
    void btnReMapClick();
    void btnValuesClick();
    void btnSetRemarkClick();
    void btnViewScriptClick();

    const QString& scriptFile() const { return ScriptFile; }
    const QString& runResult() const { return RunResult; }
    // The spool file of the last run and how the run went; empty when RunResult is.
    const std::optional<SpoolOfRun>& spoolOfRun() const { return m_spoolOfRun; }
    const Annotations& annotations() const { return m_annotations; }
    // The boxes at the last build: their labels and where these come from, which may be left
    // empty, which are masked; the parameters of called scripts included.
    const ScriptForm& scriptForm() const { return m_form; }
    // The encoding the script was decoded in, and what its bytes were, at the last build.
    const TextEncoding& encoding() const { return m_encoding; }
    const ScriptSnapshot& snapshot() const { return m_snapshot; }
    // The rows, in parameter order: entry k-1 belongs to parameter k (its "tag" property is k);
    // one per box of scriptForm().
    const std::vector<QLabel*>& paramLabels() const { return m_labels; }
    const std::vector<QLineEdit*>& paramEdits() const { return m_edits; }
    // Holds the rows; it scrolls them when the dialog would be taller than the screen.
    QScrollArea* rowArea() const { return m_rowArea; }

    // Closes the dialog with the result, or, while View Script waits, once that wait has ended.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setCommandButtonsEnabled(bool enabled);
    void showLogon();
    // Asks, then stores the edit boxes' texts as annotations of the kind and rebuilds the rows.
    void storeEditTexts(const QString& question, AnnotationKind kind);
    // Stores entries made of the texts; names the row and refuses when one of them would not
    // read back as typed. The rows are rebuilt only from a script that was rewritten.
    void storeEntries(const QStringList& texts, AnnotationKind kind);
    // The text in the script's encoding; empty after an error box that names where and which
    // character cannot be written (secret: without naming the character).
    std::optional<std::string> encoded(const QString& text, const QString& where,
                                       bool secret = false) const;
    QString decoded(const std::string& bytes) const;
    // The box of parameter k: a masked one never names its characters.
    bool isHidden(std::size_t k) const;
    // The rows' pitch: the designed 24 pixels, or more where the style's edit boxes need it.
    int rowPitch();
    void placeControls(int paramCount, int pitch, int remarkCount);

    std::unique_ptr<Ui::TForm2> ui;
    QScrollArea* m_rowArea;
    QWidget* m_rowContent;
    std::vector<QLabel*> m_labels;
    std::vector<QLineEdit*> m_edits;

    QString OraHome;
    QString UserName;
    QString Password;
    QString HostName;
    QString ScriptFile;
    QString RunResult;
    std::optional<SpoolOfRun> m_spoolOfRun;
    std::optional<SqlPlusToRun> m_sqlPlus;
    Annotations m_annotations;
    ScriptForm m_form;
    TextEncoding m_encoding = TextEncoding::utf8();
    ScriptSnapshot m_snapshot;
    // SQL*Plus is running: a close asked for meanwhile waits for OK to finish.
    bool m_running = false;
    bool m_passwordPending = false;
    EventWait* m_passwordWait = nullptr; // OK waiting for the password
    // View Script waits running, and the close asked for during them.
    int m_viewing = 0;
    std::optional<int> m_pendingDone;
};

// The parameter dialog, created hidden by the entry routine after the main window.
inline TForm2* Form2 = nullptr;

} // namespace tavrel
