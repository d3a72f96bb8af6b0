// Reading and writing Windows registry values by their full path, such as
// "HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\ProxyEnable".
//
// Only Windows has a registry. Elsewhere the portable build finds no value and writes
// none; available() tells a caller for which that difference matters.
#pragma once

#include "platform/value/value.h"

#include <QString>
#include <optional>

namespace tez::registry {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// A full path cut into its root key, its key and the value's name. A path that ends with
// a backslash names the key's default value (an empty value name).
struct Path {
    Root root = Root::CurrentUser;
    QString key;       // below the root, backslash-separated, may be empty
    QString valueName; // empty: the key's default value
};

// Reads the root by its short ("HKCU") or long ("HKEY_CURRENT_USER") name, any letter case;
// nullopt when the root is unknown or no value name part follows it.
std::optional<Path> parsePath(const QString &pathkey);

// False on the portable build: there is no registry to read or write.
bool available();

enum class Status {
    Found,
    NotFound,        // no such key or value (always so on the portable build)
    BadPath,         // the path names no known root key
    UnsupportedType, // the value exists but is neither text nor a whole number
    Failed,          // the system refused (access denied, say); see detail
};

struct Result {
    Status status = Status::NotFound;
    // Found: text values (REG_SZ, REG_EXPAND_SZ expanded, REG_MULTI_SZ joined by line feeds)
    // as text, REG_DWORD and REG_QWORD as Int64.
    Cell value;
    QString detail; // why it was not found or failed, for a message
};

Result read(const QString &pathkey);

// Writes a text value (REG_SZ), creating the key when needed. False when nothing was
// written; detail, when given, receives why.
bool writeString(const QString &pathkey, const QString &value, QString *detail = nullptr);

} // namespace tez::registry
