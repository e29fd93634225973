#pragma once

// The main window's button to the shelf: a click opens the shelf, its arrow (or Down, Alt+Down,
// F4 while it has the focus) drops down the scripts opened last.

#include <QToolButton>

class QMenu;

namespace tavrel {

class ShelfButton : public QToolButton
{
    Q_OBJECT

public:
    explicit ShelfButton(QWidget* parent = nullptr);

signals:
    void shelfAsked();
    void scriptChosen(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillMenu();

    QMenu* m_menu;
};

} // namespace tavrel
