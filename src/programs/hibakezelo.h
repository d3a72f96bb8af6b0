// Error handling: every run-time failure that no code of its own catches goes to the one
// installed error handler. Start-up installs hibakezelo_dev first (it only shows the error),
// then hibakezelo (it counts the error in the local error log and reacts by its number);
// hibakezelo_semmi ignores everything and is installed when the log itself is broken.
//
// C++ code hands failures over with guard(site, fn): a tez::AppError brings its number, any
// other std::exception is an unclassified failure (errnum::kOther), database errors
// included. The handler's answer decides what guard does: run fn again, carry on after it,
// or quit the program through the quit seam.
#pragma once

#include <QString>
#include <functional>
#include <source_location>

namespace tez {

// The five handler inputs, in their order, and the name the error concerns.
struct ErrorInfo {
    int number = 0;
    QString text;       // the error text
    QString statement;  // the failing statement's text, empty when not available
    QString program;    // the program or method, a method as "OBJECT.PATH.METHOD" in capitals
    int line = 0;
    QString concerns;   // "(p)" of the messages, for example a file's name; may be empty
};

enum class Reaction {
    CarryOn,  // go on with what follows the failing statement
    Retry,    // run the failing statement again
    Quit,     // end the program
};

using ErrorHandler = std::function<Reaction(const ErrorInfo &)>;

// Shows the error (stop icon, title "HIBA") and carries on; logs nothing.
Reaction hibakezelo_dev(const ErrorInfo &e);
// Counts the error in the local error log, then reacts by its number.
Reaction hibakezelo(const ErrorInfo &e);
// Ignores the error.
Reaction hibakezelo_semmi(const ErrorInfo &e);

// The installed handler; an empty one puts hibakezelo_dev back (it is also the first).
void setErrorHandler(ErrorHandler h);
const ErrorHandler &errorHandler();

// The quit seam: what ending the program runs. Until the shutdown routine is installed,
// ending the program ends the process at once. An empty function puts that back.
void setQuitHandler(std::function<void()> q);
// Ends the program through the quit seam. Returns only when the installed quit does.
void quitProgram();

// error text + " A " + line + ".SORBAN, A " + program + " RÉSZNÉL.", all trimmed.
QString errorMessageKey(const QString &text, int line, const QString &program);

// Passes an error to the installed handler and carries out its Quit. Returns the reaction.
Reaction handleError(const ErrorInfo &e);

// Runs fn. A failure goes to the installed handler, with `site` (in capitals) as the program
// name and the line of the call: Retry runs fn again, CarryOn and Quit (after the quit seam,
// should it return) give false. True when fn ran to its end.
bool guard(const QString &site, const std::function<void()> &fn,
           std::source_location where = std::source_location::current());

} // namespace tez
