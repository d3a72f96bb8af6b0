// The one QApplication of a widget test program, on the offscreen platform.
#pragma once

#include <QApplication>

inline QApplication &testApp() {
    static int argc = 1;
    static char name[] = "tezdesk_test";
    static char *argv[] = {name, nullptr};
    static QApplication *a = new QApplication(argc, argv);
    return *a;
}
