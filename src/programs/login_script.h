// The login scripts `login_script`: the stored commands of the tool database's login_script
// rows, run once after login, this workstation's rows first, then the rows for every
// workstation ("*"); within each set in ascending sorrend, rows of equal sorrend in the
// order the server gave them. The machine name is bound as a parameter. A failing command
// is ignored and the next one runs.
#pragma once

#include "programs/parancs.h"
#include "programs/tooldata.h"

#include <QString>

namespace tez {

void login_script();
// With the machine name, the rows and the targets given.
void login_script(const QString &machineName, const ToolData &data, const parancs::Targets &targets);

// The machine name of a workstation identity: the part before " # ".
QString machineNameOf(const QString &identity);

} // namespace tez
