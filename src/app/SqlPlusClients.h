#pragma once

// Which SQL*Plus runs: the line of the main window that shows the one that will run and lets
// the user choose another among the clients this machine has (SqlPlusClientList.h), and the
// net service names that client reads, offered as completion in the host box.

#include "app/SqlPlusClientList.h"
#include "platform/OracleClients.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QThread;

namespace tavrel {

// Tests install their own search; an empty function restores the machine's.
using ClientSearchSource = std::function<ClientSearch()>;
void setClientSearchSource(ClientSearchSource source);

// The SQL*Plus that a run starts, or none with the places looked at.
struct SqlPlusToRun
{
    std::optional<OracleClient> client;
    std::vector<std::string> placesLooked;
};

// The main window's line "SQL*Plus" with the client that runs: a combo box when there are
// several (a client without its program listed but not to be chosen), else its caption. The
// choice is kept in the user's settings; the first client whose program is there is chosen
// when none is kept or the kept one is gone. The host box completes the chosen client's net
// service names, read on a thread of their own (the file may be on a slow share).
class SqlPlusChoice : public QWidget
{
    Q_OBJECT

public:
    SqlPlusChoice(QLineEdit* hostBox, QWidget* parent);
    ~SqlPlusChoice() override;

    // Looks for the clients again, on a thread of its own (a huge oratab, homes on a slow
    // share), and fills the line when they are found; returns at once. A registry.ini that
    // cannot be taken is then shown in a box, after the line is filled from the other places.
    void reload();

    // These wait for a search still running.
    const OracleClients& clients();
    SqlPlusToRun toRun();
    // Shown when there are several clients, hidden otherwise.
    QComboBox* comboBox();
    QLabel* caption();
    // What the line shows: the chosen client's caption, or that none was found.
    QString shownText();
    // Waits until the clients are found and the names being read are in the completer.
    void finishReading();
    // Waits until the clients are found and shown.
    void finishSearch();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(int index);
    void layOut();
    void readAliases();
    void takeAliases(int generation, const TnsNamesOffer& offer);
    struct Found;
    void takeClients(int generation, const Found& found);
    QString currentText() const;

    QLineEdit* m_hostBox;
    QLabel* m_caption;
    QComboBox* m_combo;
    QLabel* m_single;
    QCompleter* m_completer;
    OracleClients m_clients;
    int m_chosen = -1;
    int m_generation = 0;
    QPointer<QThread> m_reading;
    std::function<void()> m_takeRead;
    int m_searchGeneration = 0;
    QPointer<QThread> m_searching;
    std::function<void()> m_takeSearch;
};

} // namespace tavrel
