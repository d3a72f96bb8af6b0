// Windows-1250, the Central European Windows code page: the byte encoding of the password
// digests stored by the earlier workstation program and of settings files written on a
// Hungarian Windows. Qt 6 Core carries no legacy code pages, so the table lives here.
#pragma once

#include <QByteArray>
#include <QString>

namespace tez {

// Encodes to Windows-1250. Each character the code page cannot hold becomes one "?"
// (a character outside the Basic Multilingual Plane counts as one character).
QByteArray toWindows1250(const QString &text);

// Decodes Windows-1250. The five bytes the code page leaves unassigned (0x81, 0x83, 0x88,
// 0x90, 0x98) decode to the control characters of the same number, as Windows does, so
// every byte string reads back to itself through toWindows1250.
QString fromWindows1250(const QByteArray &bytes);

} // namespace tez
