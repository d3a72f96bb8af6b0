// The stored-command language of menu bars and login scripts. A text holds commands
// separated by ";" or line breaks (blank commands are skipped):
//
//   open <screen> [arg ...]          opens a screen of the screen registry by its name
//   call <object>.<operation> [arg ...]
//                                    object: catables, catglobal_tables, catgame_tables with
//                                    open_<TABLE>, close_<TABLE>, reindex_<TABLE>,
//                                    close_tables (a table of that manager's database,
//                                    no arguments: stored text never reaches a
//                                    statement this way); or utils with
//                                    create_toolbar, hide_toolbar, show_toolbar,
//                                    dispose_toolbar
//   quit                             ends the program
//
// Arguments are literals only: whole or decimal numbers, 'single-' or "double-quoted" texts
// (the quote doubled inside stands for itself), .T. .F. true false. Names are matched
// without regard to case. Nothing else runs: the whole text is checked before its first
// command runs, and a text with any malformed command or unknown name runs nothing.
#pragma once

#include "platform/value/value.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tez::parancs {

struct Command {
    enum class Kind { Open, Call, Quit };
    Kind kind = Kind::Quit;
    QString target;     // Open: the screen (lower case); Call: the object (lower case)
    QString operation;  // Call: the operation, as written
    std::vector<Cell> args;
    QString source;     // the command's own text, trimmed
};

struct Parsed {
    std::vector<Command> commands;
    QString error;  // empty when the whole text is valid
    bool ok() const { return error.isEmpty(); }
};

// The toolbar routines that a stored command calls as utils.<routine>, without arguments:
// create_toolbar, hide_toolbar, show_toolbar, dispose_toolbar (without regard to case).
enum class ToolbarRoutine { Create, Hide, Show, Dispose };
std::optional<ToolbarRoutine> toolbarRoutine(const QString &name);

// Parses and checks a text: syntax, the screen names and their arguments against the
// screen registry, the objects and their operations (table names against the catalogue).
Parsed parse(const QString &text);

// Where the commands go. The defaults reach the screen registry, the table managers' by-name
// dispatch, the toolbar routines and the quit seam; tests replace them.
struct Targets {
    std::function<void(const QString &screen, const std::vector<Cell> &args)> openScreen;
    std::function<void(const QString &object, const QString &operation,
                       const std::vector<Cell> &args)>
        call;
    std::function<void()> quit;
};
Targets defaultTargets();

// What becomes of an error: the error handler (a menu bar) or nothing (a login script).
enum class OnError { Handler, Ignore };

// Runs a text. A text that does not parse runs nothing; its error goes to the handler or is
// ignored. A command that fails goes to the handler (which may have it retried) or is
// ignored, and the next command runs. True when every command ran without failing.
bool run(const QString &text, OnError onError, const Targets &targets = defaultTargets());

} // namespace tez::parancs
