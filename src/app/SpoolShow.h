#pragma once

// Showing the spool file after a run: only a file that this run wrote is taken for its result.

#include "app/osutils/WinExecExt.h"
#include "platform/ChildFile.h"

#include <QString>
#include <string>

namespace tavrel {

// The spool file of one SQL*Plus run, as the parameter dialog hands it to the main window.
struct SpoolOfRun
{
    // The name as SQL*Plus names the file: the script's bytes with the values, in the script's
    // encoding (ChildFile.h).
    std::string childName;
    // The same name decoded in the script's encoding, for the windows and messages.
    QString shownName;
    SystemTime started = 0; // just before SQL*Plus was started
    ChildEnd end;
};

// File systems stamp a write with their own clock: the kernel's coarse one, a few milliseconds
// behind the clock read at the run's start, cut to the file system's granularity (2 seconds on
// FAT, 100 ns on NTFS), or a file server's. A file that the run wrote can therefore look a little
// older than the run; a last write up to this long before the start counts as the run's.
inline constexpr SystemTime kFileClockSlack = 2'000'000'000;

// Whether the run wrote the file: it exists and was last written at or after the run's start,
// less the slack.
bool writtenInRun(const ChildFileStatus& status, SystemTime started);

// A run that the user ended asks first whether its files are to be shown at all.
// Shows the spool file when the run wrote it. Otherwise says that SQL*Plus did not write it in
// this run, with SQL*Plus's exit code and, for a file that is there, its last change, and shows
// it only when the user asks for it.
void showSpoolOfRun(const SpoolOfRun& spool);

} // namespace tavrel
