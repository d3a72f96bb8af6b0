// The error handlers: start-up installs hibakezelo_dev first (it only shows the error), then
// hibakezelo (it counts the error in the local error log and reacts by its number);
// hibakezelo_semmi ignores everything and is installed when the log itself is broken.
// The dispatch (guard, handleError, the quit seam) is in classes/errors.h.
#pragma once

#include "classes/errors.h"

namespace tez {

// Shows the error (stop icon, title "HIBA") and carries on; logs nothing.
Reaction hibakezelo_dev(const ErrorInfo &e);
// Counts the error in the local error log, then reacts by its number.
Reaction hibakezelo(const ErrorInfo &e);
// Ignores the error.
Reaction hibakezelo_semmi(const ErrorInfo &e);

} // namespace tez
