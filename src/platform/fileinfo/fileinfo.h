// What the file system and a file's version resource tell about a file.
//
// Windows executables and libraries carry a version resource with the product version text.
// On Windows the system's version functions read it; elsewhere a reader of the PE file's
// resource section does, so a Windows file is judged the same on every platform. Any other
// file has no version information.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tez::fileinfo {

// The product version text of the file's version resource, without trailing blanks;
// nullopt when the file is missing, unreadable or carries no version information.
std::optional<QString> productVersion(const QString &path);

// The same, read from a PE image held in memory (the portable reader).
std::optional<QString> productVersionOfImage(const QByteArray &image);

// The file's size in bytes, or -1 when there is no such file.
qint64 size(const QString &path);

// The bytes free for this user on the file system that holds `folder`, or -1 when it cannot
// be told.
qint64 freeBytes(const QString &folder);

} // namespace tez::fileinfo
