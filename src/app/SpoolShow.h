#pragma once

// Showing what a run wrote: the files that SQL*Plus created or changed during the run, in the
// folders where the script spools, the spool file the script names first among them.

#include "app/osutils/WinExecExt.h"
#include "platform/ChildFile.h"

#include <QString>
#include <memory>
#include <string>

class QWidget;

namespace tavrel {

// One SQL*Plus run, as the parameter dialog hands it to the main window.
struct SpoolOfRun
{
    // The spool file the script names, as SQL*Plus names it: the script's bytes with the values
    // and its DEFINEs, in the script's encoding (ChildFile.h); empty when the script names
    // none that can be known.
    std::string childName;
    // The same name decoded in the script's encoding, for the windows and messages.
    QString shownName;
    // The file it names in the run's working folder, in the program's spelling (ChildFile.h).
    std::string childPath;
    // The run's working folder, as the windows show it.
    QString runFolder;
    // Whether the script, or a script it calls, spools at all.
    bool spools = false;
    // The folders where the run may write (its working folder, where the script's spool lines
    // point) as they were before it started.
    std::shared_ptr<const FolderSnapshot> before;
    SystemTime started = 0; // just before SQL*Plus was started
    ChildEnd end;
};

// File systems stamp a write with their own clock: the kernel's coarse one, a few milliseconds
// behind the clock read at the run's start, cut to the file system's granularity (2 seconds on
// FAT, 100 ns on NTFS), or a file server's. A file that the run wrote can therefore look a little
// older than the run; a last write up to this long before the start counts as the run's.
inline constexpr SystemTime kFileClockSlack = 2'000'000'000;

// The files the run wrote: created or changed since the snapshot and last written at or after
// its start, less the slack; newest first, the script's spool file first when it is one.
std::vector<FolderFile> filesWrittenBy(const SpoolOfRun& run);

// After the run: a run that the user ended asks first whether its files are to be shown at all.
// One file written is shown and waited for; several are listed in the window "Files written by
// this run" (RunFilesWindow.h), from which they open; none is said ("SQL*Plus wrote no file in
// this run (it ended with ...)."). Nothing happens for a script that spools nothing.
void showSpoolOfRun(const SpoolOfRun& run, QWidget* parent);

} // namespace tavrel
