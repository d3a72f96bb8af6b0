// The one way run-time failures reach the program's error handler, and the one way any
// code ends the program. The handlers themselves (programs/hibakezelo.h) and the shutdown
// routine are installed by start-up; the data layer only raises and guards.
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

// The installed handler. Until start-up installs one (and after an empty one is set), an
// error is shown in a message box and the program carries on.
void setErrorHandler(ErrorHandler h);

// The quit seam: what ending the program runs. Until the shutdown routine is installed,
// ending the program ends the process at once. An empty function puts that back.
void setQuitHandler(std::function<void()> q);
// Ends the program through the quit seam. Returns only when the installed quit does.
void quitProgram();

// The text with the values of password keys ("Pwd=", "Password=") written as "***": what an
// error shows or logs never holds a connection string's secret.
QString withoutPasswords(const QString &text);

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
