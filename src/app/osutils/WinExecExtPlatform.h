#pragma once

// How a child is handed its program and words on this platform (WinExecExt_*.cpp).

#include "app/osutils/WinExecExt.h"

class QProcess;

namespace tavrel {

void prepareChild(QProcess& process, const ChildCommand& command);

} // namespace tavrel
