// The screens that stored commands (menu bars, login scripts) and the toolbar open by name.
// Every screen name the program knows is declared here with the literal arguments it takes;
// the program sets their openers from the one table of forms/register_screens.cpp. A declared
// screen without an opener answers that it is not available yet.
#pragma once

#include "classes/catalog.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tez {

// The kind of literal a screen argument takes.
enum class ScreenArg {
    Integer,  // a whole number of 32 bits (an account's dwUserID, a character's dwCharID)
    Text,     // a quoted text
    Logical,  // .T./.F./true/false
    // A quoted text that narrows the rows a screen loads (the stored menu's own filter):
    // "where" and a condition of the condition language (condition.h) over the columns of
    // the table the screen's declaration names, or the empty text. Anything else refuses
    // the command.
    Where,
    // A literal of any kind, which the screen takes and ignores.
    Any,
};

// Opens a screen with the arguments of the command, already checked against the screen's
// declaration (missing optional arguments are not passed). Returns when the screen closed
// (screens are modal) or, for a modeless one, once it is shown.
using ScreenOpener = std::function<void(const std::vector<Cell> &args)>;

class ScreenRegistry {
public:
    struct Entry {
        QString name;                   // lower case
        std::vector<ScreenArg> params;  // in order
        int required = 0;               // the first `required` params must be given
        // The table whose columns a Where parameter's condition names.
        const catalog::TableInfo *whereTable = nullptr;
        ScreenOpener opener;            // empty: not available yet
    };

    // The registry with every screen of the program declared and no opener set.
    ScreenRegistry();

    // Declares a screen (or replaces its declaration, keeping its opener).
    void declare(const QString &name, std::vector<ScreenArg> params = {}, int required = 0,
                 const catalog::TableInfo *whereTable = nullptr);
    // Sets the opener of a declared screen; false when no screen of that name is declared.
    bool setOpener(const QString &name, ScreenOpener opener);
    // Removes the opener (the screen is not available again); tests use it.
    void clearOpener(const QString &name);

    // The entry of that name without regard to case, or nullptr.
    const Entry *find(const QString &name) const;
    bool isAvailable(const QString &name) const;
    QStringList names() const;

    // Empty when the arguments suit the screen, else the reason (a Hungarian text).
    // Numbers given for a text or logical parameter and the like are refused; a whole
    // number may come as Int32 or Int64 but must fit in 32 bits; a Where text must be a
    // condition the condition language accepts (the reason then names what it did not
    // understand and where).
    QString checkArgs(const QString &name, const std::vector<Cell> &args) const;

    // Opens a screen. An unknown name or unsuitable arguments raise AppError; a declared
    // screen without an opener shows notAvailableText(name) through the ui port (information
    // icon) and returns false. True when the opener ran.
    bool open(const QString &name, const std::vector<Cell> &args = {}) const;

    static QString notAvailableText(const QString &name);

private:
    Entry *findMutable(const QString &name);
    std::vector<Entry> entries_;
};

// The program's screen registry.
ScreenRegistry &screens();

} // namespace tez
