// Single-byte Windows code pages that settings files written on a workstation may declare.
// Qt Core decodes them only when it was built with ICU, so the two tables are our own.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace tez::codepage {

enum class Page { Windows1250, Windows1252 };

// The page an encoding name denotes ("windows-1250", "cp1250", "x-cp1250", ... any case).
std::optional<Page> byName(QStringView name);

// Decodes bytes of the page; a byte the page leaves undefined becomes U+FFFD.
QString decode(Page page, QByteArrayView bytes);

} // namespace tez::codepage
