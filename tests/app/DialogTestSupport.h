#pragma once

// What the tests that drive the parameter dialog share.

#include "app/DynForm.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace tavrel::test {

// An Oracle home whose bin/sqlplus is the SQL*Plus stand-in; false when it cannot be made.
inline bool makeStandInOracleHome(const QString& home)
{
    return QDir().mkpath(home + QStringLiteral("/bin")) &&
           QFile::link(QStringLiteral(TAVREL_STANDIN), home + QStringLiteral("/bin/sqlplus"));
}

// Writes a script into a folder; the test ends at once when it cannot.
inline QString writeScript(const QString& folder, const QString& name, const QByteArray& text)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the script");
    file.write(text);
    return path;
}

// Runs inside once the dialog, about to be shown modally, is up; closes it afterwards if it is
// still open. shown tells whether the dialog came up at all.
inline void onceDialogShown(TForm2* form, bool* shown, std::function<void()> inside)
{
    QTimer::singleShot(0, form, [form, shown, inside] {
        if (!form->isVisible())
            return;
        *shown = true;
        inside();
        if (form->isVisible())
            form->btnClose->click();
    });
}

} // namespace tavrel::test
