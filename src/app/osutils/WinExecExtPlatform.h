#pragma once

// How a child is handed its program and words on this platform (WinExecExt_*.cpp).

#include "app/osutils/WinExecExt.h"

class QProcess;

namespace tavrel {

void prepareChild(QProcess& process, const ChildCommand& command);
// Whether the user ended the child before its end (POSIX: closed its console and confirmed).
bool endedByUser(const QProcess& process);

} // namespace tavrel
