// Every stored menu command of the demo through the whole program on a freshly built embedded
// default: each opens its screen (none answers that it is not there yet) and closes again, the
// toolbar is usable afterwards and the screen leaves no cursor open.
#include "demo_program.h"

#include "classes/screens.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QApplication>
#include <QMenuBar>

#include <set>
#include <string>

using namespace tez;
using namespace startup_test;

namespace {

std::set<std::string> openCursors() {
    std::set<std::string> names;
    for (const cursor::Cursor *c : cursors().cursors()) names.insert(c->name());
    return names;
}

// The visible windows of that name that stand on their own (modeless screens).
std::set<QDialog *> shownModeless(const QString &name) {
    std::set<QDialog *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto *d = qobject_cast<QDialog *>(w)) shown.insert(d);
    return shown;
}

TEST_F(DemoProgramTest, EveryMenuCommandOpensItsScreenAndClosesItAgain) {
    QString shown;
    bool toolbarOffInside = false;
    ui.onModal([&](QDialog &d) {
        if (logIn(d)) return d.result();
        d.show();
        shown = d.objectName();
        toolbarOffInside = !tbar()->buttons_enabled();
        return int(QDialog::Rejected);  // closed at once, as Esc does
    });
    ASSERT_NO_FATAL_FAILURE(start());

    const ado::Recordset rows = globals().poconn->query(
        "SELECT nev, parancs FROM menu_sub ORDER BY main_id, menubar");
    QMenuBar &bar = *program->window().menuBar();
    int opened = 0;
    for (const auto &row : rows.rows()) {
        const QString caption = QString::fromStdString(row[0].toString());
        const QString command = QString::fromStdString(row[1].toString());
        if (command == QLatin1String("quit")) continue;  // ends the program: not a screen
        SCOPED_TRACE(command.toStdString());
        ASSERT_TRUE(command.startsWith(QLatin1String("open ")));
        const QString screen = command.section(QLatin1Char(' '), 1, 1);
        QAction *item = menuItem(bar, caption);
        ASSERT_NE(item, nullptr) << caption.toStdString();

        const std::set<std::string> before = openCursors();
        const std::size_t said = ui.messages().size();
        shown.clear();
        toolbarOffInside = false;
        // The start-up's own update check may be up already.
        const std::set<QDialog *> modeless = shownModeless(screen);
        item->trigger();
        for (std::size_t i = said; i < ui.messages().size(); ++i)
            EXPECT_NE(ui.messages()[i].text, ScreenRegistry::notAvailableText(screen));
        if (shown.isEmpty()) {
            // A modeless screen stays up beside the main window, the toolbar usable.
            std::set<QDialog *> now = shownModeless(screen);
            for (QDialog *d : modeless) now.erase(d);
            EXPECT_EQ(now.size(), 1u) << "no screen shown";
            for (QDialog *d : now) {
                EXPECT_FALSE(d->isModal());
                d->reject();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(shownModeless(screen), modeless);
        } else {
            EXPECT_EQ(shown, screen);
            EXPECT_TRUE(toolbarOffInside);
        }
        ++opened;
        EXPECT_TRUE(tbar()->buttons_enabled());
        EXPECT_EQ(openCursors(), before);
    }
    EXPECT_EQ(opened, 16);
    for (const auto &m : ui.messages())
        EXPECT_FALSE(m.text.contains(QStringLiteral("nem érhető el"))) << m.text.toStdString();
    program->window().close();
}

} // namespace
