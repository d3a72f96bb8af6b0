// Opening a screen the way the operator does: the demo's stored menu command that opens it,
// run through the program's command runner and screen registry.
#pragma once

#include "classes/globals.h"
#include "controls/mytoolbar.h"
#include "platform/ado/connection.h"
#include "platform/ui/scriptedport.h"
#include "programs/parancs.h"

#include <QDialog>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace gametest {

// Runs the stored command "open <screen>..." of the demo's menu; `inside` looks at the screen
// while it is open (the toolbar's buttons are off then). Gives the name of the screen shown.
inline QString runMenuCommandOf(tez::ui::ScriptedPort &port, const std::string &screen,
                                const std::function<void(QDialog &)> &inside = {}) {
    const tez::Cell text = tez::globals().poconn->scalar(
        "SELECT parancs FROM menu_sub WHERE parancs = ? OR parancs LIKE ?",
        {tez::Cell("open " + screen), tez::Cell("open " + screen + " %")});
    EXPECT_FALSE(text.isNull()) << screen;
    if (text.isNull()) return {};
    QString shown;
    port.onModal([&](QDialog &d) {
        shown = d.objectName();
        EXPECT_FALSE(tez::tbar()->buttons_enabled());
        if (inside) inside(d);
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(tez::parancs::run(QString::fromStdString(text.toString()),
                                  tez::parancs::OnError::Handler));
    port.onModal({});
    EXPECT_TRUE(tez::tbar()->buttons_enabled());
    return shown;
}

} // namespace gametest
