/*
 * Connects screen names with the code that opens them. registerScreens walks kScreens and gives
 * the screen registry a closure for each name; when the name is called, the closure passes the
 * arguments and the owner to that line's function, which in most lines creates the screen and
 * hands it to Screen::run. unregisterScreens walks the same table to take the closures away. A
 * screen that refuses to open arrives at Screen::run as null and is simply not shown.
 */
#include "forms/register_screens.h"

#include "classes/screens.h"
#include "classes/settings.h"
#include "forms/alap.h"
#include "forms/alkalmazott_kezeles.h"
#include "forms/chat.h"
#include "forms/cuccok.h"
#include "forms/feltoltes.h"
#include "forms/fiokok.h"
#include "forms/frissites_ablak.h"
#include "forms/frissites_ellenorzese.h"
#include "forms/hatasok.h"
#include "forms/hatizsak.h"
#include "forms/hatizsak_hk.h"
#include "forms/hibak.h"
#include "forms/jelszo_modositas.h"
#include "forms/karakterek.h"
#include "forms/kereskedok.h"
#include "forms/parameterek.h"
#include "forms/screen.h"
#include "forms/sql_connection.h"
#include "forms/szornyek.h"
#include "forms/valtozasok.h"
#include "platform/ui/ui.h"

#include <QPointer>
#include <QWidget>

namespace tez {

namespace {

using Opener = void (*)(const ScreenArgs &args, QWidget *owner);

struct Line {
    // The name callers use, which need not be the class: "frissites" opens frissites_ablak.
    const char *name;
    // A plain function pointer, so the lambdas in the table can capture nothing and get all they
    // need as parameters.
    Opener open;
};

// One line a screen: its name and how it opens with the arguments of the command.
const Line kScreens[] = {
    {"chat", [](const ScreenArgs &, QWidget *owner) { Screen::run(chat::create(owner)); }},
    {"hibak", [](const ScreenArgs &, QWidget *owner) { Screen::run(hibak::create(owner)); }},
    {"hatizsak", [](const ScreenArgs &a, QWidget *o) { Screen::run(hatizsak::create(o, screenNumber(a, 0))); }},
    {"hatizsak_hk", [](const ScreenArgs &a, QWidget *o) { Screen::run(hatizsak_hk::create(o, screenNumber(a, 0))); }},
    {"cuccok",
     [](const ScreenArgs &a, QWidget *o) {
         // No argument gives nullopt, while an argument that is not text gives an empty string, so
         // create can tell the two apart.
         Screen::run(cuccok::create(o, a.empty() ? std::nullopt : std::optional(screenText(a, 0))));
     }},
    {"alap", [](const ScreenArgs &, QWidget *owner) { Screen::run(alap::create(owner)); }},
    {"jelszo_modositas",
     [](const ScreenArgs &, QWidget *owner) { Screen::run(jelszo_modositas::create(owner)); }},
    {"alkalmazott_kezeles",
     [](const ScreenArgs &, QWidget *owner) { Screen::run(alkalmazott_kezeles::create(owner)); }},
    {"valtozasok",
     [](const ScreenArgs &, QWidget *owner) { Screen::run(valtozasok::create(owner)); }},
    {"feltoltes",
     [](const ScreenArgs &a, QWidget *owner) { Screen::run(feltoltes::create(a, owner)); }},
    {"fiokok", [](const ScreenArgs &, QWidget *o) { Screen::run(fiokok::create(o)); }},
    {"karakterek",
     [](const ScreenArgs &a, QWidget *o) {
         // Keeps the full 64-bit value, where screenNumber would narrow it to 32 bits. The value
         // is passed on as an optional, with nullopt for a missing argument.
         Screen::run(karakterek::create(o, a.empty() ? std::nullopt : a[0].toInt64()));
     }},
    {"frissites",
     [](const ScreenArgs &, QWidget *owner) { Screen::run(frissites_ablak::create(owner)); }},
    {"frissites_ellenorzese",
     [](const ScreenArgs &, QWidget *owner) { frissites_ellenorzese::open(owner); }},
    {"parameterek",
     [](const ScreenArgs &, QWidget *owner) { Screen::run(parameterek::create(owner)); }},
    {"hatasok", [](const ScreenArgs &a, QWidget *o) { Screen::run(hatasok::create(o, screenNumber(a, 0))); }},
    {"kereskedok", [](const ScreenArgs &, QWidget *o) { Screen::run(kereskedok::create(o)); }},
    {"szornyek", [](const ScreenArgs &, QWidget *o) { Screen::run(szornyek::create(o)); }},
    {"sql_connection",
     [](const ScreenArgs &, QWidget *owner) {
         // The menu's form: the dialog opens the record itself and tests the access level;
         // its flags belong to start-up's own path.
         IniOwner ini(&ui::port());
         // The dialog keeps a reference to ini, which is a local; this holds because run returns
         // only after the dialog has been closed and destroyed.
         sql_connection::run(ui::port(), ini, false, false, owner);
     }},
};

} // namespace

void registerScreens(QWidget *owner) {
    // Becomes null by itself when the owner is destroyed, so a later opening gets a null owner
    // instead of a dangling pointer.
    QPointer<QWidget> over(owner);
    for (const Line &line : kScreens) {
        // Copies the function pointer and the QPointer into the closure, which outlives this loop.
        const bool declared = screens().setOpener(
            QString::fromLatin1(line.name),
            [over, open = line.open](const std::vector<Cell> &args) { open(args, over.data()); });
        // The call stands outside the assertion because Q_ASSERT_X vanishes in release builds and
        // would take the registration with it.
        Q_ASSERT_X(declared, "registerScreens", "a screen not declared in classes/screens.cpp");
        Q_UNUSED(declared);
    }
}

// Uses the same table as the registration, so a new line in kScreens is covered here too.
void unregisterScreens() {
    for (const Line &line : kScreens)
        screens().clearOpener(QString::fromLatin1(line.name));
}

} // namespace tez
