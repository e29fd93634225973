#pragma once

// How a child is handed its program and words on this platform (WinExecExt_*.cpp).

#include "app/osutils/WinExecExt.h"

class QProcess;

namespace tavrel {

void prepareChild(QProcess& process, const ChildCommand& command);
// What this platform knows of the end besides QProcess: whether the user ended the child
// (POSIX: closed its console and confirmed); on Windows the console relay's word on a start
// that failed (startError), a console it could not read and the console's last lines.
// startError holds QProcess's reason for a failed start, if any; empty, the child ran.
void completeEnd(const QProcess& process, ChildEnd& end, QString& startError);

} // namespace tavrel
