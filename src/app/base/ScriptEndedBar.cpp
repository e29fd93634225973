/*
 * Builds the bar shown when a script has ended: a label, a check box and an exit button in one
 * row. The check box's state is read from the user settings under one key and written back on each
 * toggle. Both the button and checking the box emit exitAsked.
 */
#include "app/base/ScriptEndedBar.h"

#include "app/base/UserSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tavrel {

namespace {

// Whether SQL*Plus is ended by itself when a script has ended.
const QString kEndByItselfKey = QStringLiteral("console/endSqlPlusWhenScriptEnds");

} // namespace

ScriptEndedBar::ScriptEndedBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("scriptEnded"));
    auto* said =
        new QLabel(QStringLiteral("The script has ended. SQL*Plus waits for commands."), this);
    auto* exit = new QPushButton(QStringLiteral("E&xit SQL*Plus"), this);
    exit->setObjectName(QStringLiteral("btnExitSqlPlus"));
    exit->setAccessibleName(QStringLiteral("Exit SQL*Plus"));
    exit->setToolTip(QStringLiteral("Types EXIT at SQL*Plus's prompt (Alt+X)"));
    exit->setFocusPolicy(Qt::NoFocus); // keys stay with SQL*Plus
    m_endByItself = new QCheckBox(QStringLiteral("End SQL*Plus when a script ends"), this);
    m_endByItself->setObjectName(QStringLiteral("chkEndSqlPlus"));
    m_endByItself->setFocusPolicy(Qt::NoFocus);
    // The box starts unchecked when the choice was never saved.
    m_endByItself->setChecked(userSettings().value(kEndByItselfKey, false).toBool());
    auto* bar = new QHBoxLayout(this);
    bar->addWidget(said, 1);
    bar->addWidget(m_endByItself);
    bar->addWidget(exit);
    connect(exit, &QPushButton::clicked, this, &ScriptEndedBar::exitAsked);
    // Checking the box also ends the SQL*Plus that waits now, not only later ones. Unchecking only
    // saves the choice.
    connect(m_endByItself, &QCheckBox::toggled, this, [this](bool on) {
        userSettings().setValue(kEndByItselfKey, on);
        if (on)
            emit exitAsked();
    });
}

bool ScriptEndedBar::endsByItself() const
{
    return m_endByItself->isChecked();
}

} // namespace tavrel
