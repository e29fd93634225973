#pragma once

// The window "Files written by this run": the files one SQL*Plus run created or changed, each
// opened from there in a window of its own.

#include "platform/ChildFile.h"

#include <QDialog>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace tavrel {

class RunFilesWindow : public QDialog
{
    Q_OBJECT

public:
    // Shows the window over parent and returns at once; it goes when it is closed.
    static RunFilesWindow* showFiles(const std::vector<FolderFile>& files, QWidget* parent);

    QTreeWidget* list() const { return m_list; }

private:
    RunFilesWindow(const std::vector<FolderFile>& files, QWidget* parent);
    void openCurrent();
    void openAll();

    std::vector<FolderFile> m_files;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_open = nullptr;
};

} // namespace tavrel
