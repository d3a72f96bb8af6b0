// Windows-1250, the Central European Windows code page: the byte encoding of the password
// digests stored by the earlier workstation program and of settings files written on a
// Hungarian Windows. Qt 6 Core carries no legacy code pages, so the table lives here.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace tez {

// Encodes to Windows-1250. Each character the code page cannot hold becomes one "?"
// (a character outside the Basic Multilingual Plane counts as one character).
QByteArray toWindows1250(const QString &text);

// Decodes Windows-1250. The five bytes the code page leaves unassigned (0x81, 0x83, 0x88,
// 0x90, 0x98) decode to the control characters of the same number, as Windows does, so
// every byte string reads back to itself through toWindows1250.
QString fromWindows1250(const QByteArray &bytes);

// Single-byte Windows code pages that settings files written on a workstation may declare.
namespace codepage {

enum class Page { Windows1250, Windows1252 };

// The page an encoding name denotes ("windows-1250", "cp1250", "x-cp1250", ... any case).
std::optional<Page> byName(QStringView name);

// Decodes bytes of the page (Windows-1250 as fromWindows1250; a byte Windows-1252 leaves
// undefined becomes U+FFFD).
QString decode(Page page, QByteArrayView bytes);

} // namespace codepage

} // namespace tez
