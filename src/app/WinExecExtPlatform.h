#pragma once

// How a child is handed its program and words on this platform (WinExecExt_*.cpp).

#include "WinExecExt.h"

class QProcess;

namespace tavrel {

void prepareChild(QProcess& process, const ChildCommand& command);

// How a crashed child ended, from the code QProcess gives for it: a signal's number on POSIX,
// an exception code on Windows.
QString describeCrash(int code);

} // namespace tavrel
