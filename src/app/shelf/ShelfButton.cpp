/*
 * A split tool button: its main part emits shelfAsked, and its arrow opens a menu of the recent
 * scripts. The menu is rebuilt from RecentScripts just before it shows and whenever that list
 * changes. Choosing an entry emits scriptChosen with the stored path.
 */
#include "app/shelf/ShelfButton.h"

#include "app/shelf/RecentScripts.h"

#include <QDir>
#include <QKeyEvent>
#include <QMenu>

namespace tavrel {

ShelfButton::ShelfButton(QWidget* parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("btnShelf"));
    setText(tr("&Browse scripts"));
    setToolTip(tr("Opens the shelf of scripts; the arrow lists the scripts opened last"));
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::StrongFocus);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &ShelfButton::fillMenu);
    connect(this, &QToolButton::clicked, this, &ShelfButton::shelfAsked);
    // The menu is filled when it opens; an empty one would not open at all.
    fillMenu();
    connect(&RecentScripts::instance(), &RecentScripts::changed, this, &ShelfButton::fillMenu);
}

void ShelfButton::fillMenu()
{
    m_menu->clear();
    const QStringList paths = RecentScripts::instance().paths();
    if (paths.isEmpty()) {
        // A disabled placeholder keeps the menu non-empty, so the arrow still opens it.
        m_menu->addAction(tr("No script opened yet"))->setEnabled(false);
        return;
    }
    int number = 0;
    for (const QString& path : paths) {
        // "&1 name" ... "1&0 name": a digit key picks the entry; "&" in a path stays a "&".
        ++number;
        // Entries 1 to 9 get "&1" to "&9"; the tenth gets "1&0", so the 0 key picks it.
        const QString key = number < 10 ? QStringLiteral("&%1").arg(number) : QStringLiteral("1&0");
        QString shown = QDir::toNativeSeparators(path);
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = m_menu->addAction(key + QLatin1Char(' ') + shown);
        connect(action, &QAction::triggered, this, [this, path] { emit scriptChosen(path); });
    }
}

void ShelfButton::keyPressEvent(QKeyEvent* event)
{
    // Modifiers are not checked, so Alt+Down opens the menu just as Down does.
    const bool drop = event->key() == Qt::Key_F4 || event->key() == Qt::Key_Down;
    if (drop) {
        showMenu();
        return;
    }
    QToolButton::keyPressEvent(event);
}

} // namespace tavrel
