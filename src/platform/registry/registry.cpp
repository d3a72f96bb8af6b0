/*
 * Reads registry values as text or numbers and writes text values, each named by a single path of
 * root, key and value name. parsePath() splits that path for both operations. On Windows they pass
 * the parts to the system; elsewhere they only check the path and answer that there is no
 * registry, so a wrong root is told apart on either platform. Failures come back as a status or
 * false with a text.
 */
#include "platform/registry/registry.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <vector>
#endif

namespace tez::registry {

// "hklm\Software\Demo\Level" gives LocalMachine, the key "Software\Demo" and the value name
// "Level". Letter case matters only after the root. A path ending in a backslash has an empty
// value name, which Windows takes as the key's default value.
std::optional<Path> parsePath(const QString &pathkey) {
    const qsizetype sep = pathkey.indexOf(QLatin1Char('\\'));
    // Also refuses a path that begins with a backslash and so has an empty root.
    if (sep <= 0)
        return std::nullopt; // a bare root names no value
    const QString rootName = pathkey.left(sep).toUpper();
    Path p;
    if (rootName == QLatin1String("HKCR") || rootName == QLatin1String("HKEY_CLASSES_ROOT"))
        p.root = Root::ClassesRoot;
    else if (rootName == QLatin1String("HKCU") || rootName == QLatin1String("HKEY_CURRENT_USER"))
        p.root = Root::CurrentUser;
    else if (rootName == QLatin1String("HKLM") || rootName == QLatin1String("HKEY_LOCAL_MACHINE"))
        p.root = Root::LocalMachine;
    else if (rootName == QLatin1String("HKU") || rootName == QLatin1String("HKEY_USERS"))
        p.root = Root::Users;
    else if (rootName == QLatin1String("HKCC") || rootName == QLatin1String("HKEY_CURRENT_CONFIG"))
        p.root = Root::CurrentConfig;
    else
        return std::nullopt;
    const QString rest = pathkey.mid(sep + 1);
    const qsizetype last = rest.lastIndexOf(QLatin1Char('\\'));
    // Without a further backslash `last` is -1: the key is empty, and mid(0) below takes the whole
    // rest as the value name.
    p.key = last < 0 ? QString() : rest.left(last);
    p.valueName = rest.mid(last + 1);
    return p;
}

#ifdef _WIN32

namespace {

// These handles are predefined by the system and are not opened, so nobody has to close them.
HKEY rootHandle(Root r) {
    switch (r) {
    case Root::ClassesRoot: return HKEY_CLASSES_ROOT;
    case Root::CurrentUser: return HKEY_CURRENT_USER;
    case Root::LocalMachine: return HKEY_LOCAL_MACHINE;
    case Root::Users: return HKEY_USERS;
    case Root::CurrentConfig: return HKEY_CURRENT_CONFIG;
    }
    return HKEY_CURRENT_USER;
}

// The pointer lasts only as long as the string is alive and unchanged, which is why callers keep
// key and name in local variables. Fits because wchar_t has 16 bits on Windows.
const wchar_t *wide(const QString &s) { return reinterpret_cast<const wchar_t *>(s.utf16()); }

// The system allocates the buffer, hence the address of `buf` passed under a cast, and it is
// released after the copy. Placeholders in the message stay unfilled, as there are no arguments
// for them. trimmed() removes the line break at the end; a code without a message yields its
// number.
QString systemMessage(LONG code) {
    wchar_t *buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0,
                                   reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    QString text = n ? QString::fromWCharArray(buf, static_cast<qsizetype>(n)).trimmed()
                     : QStringLiteral("error %1").arg(code);
    if (buf)
        LocalFree(buf);
    return text;
}

// Text of a REG_SZ / REG_MULTI_SZ buffer of `bytes` bytes, without its terminating nulls.
QString textOf(const std::vector<BYTE> &data, DWORD bytes, bool multi) {
    // "ab" stored with its null is 6 bytes, so 3 units, and 2 remain. The list "a", "b" is 5 units
    // with its nulls; 3 remain, and the null between them becomes a line break.
    const auto *chars = reinterpret_cast<const char16_t *>(data.data());
    qsizetype n = static_cast<qsizetype>(bytes / sizeof(char16_t));
    while (n > 0 && chars[n - 1] == 0)
        --n;
    QString s = QString::fromUtf16(chars, n);
    if (multi)
        s.replace(QChar(0), QLatin1Char('\n'));
    return s;
}

} // namespace

bool available() { return true; }

Result read(const QString &pathkey) {
    Result r;
    const auto path = parsePath(pathkey);
    if (!path) {
        r.status = Status::BadPath;
        r.detail = QStringLiteral("Invalid root in registry key \"%1\".").arg(pathkey);
        return r;
    }
    const HKEY root = rootHandle(path->root);
    const QString key = path->key;
    const QString name = path->valueName;
    std::vector<BYTE> data;
    DWORD type = 0;
    DWORD size = 0;
    // Starts as "more data" so that the loop is entered. After eight rounds without a fit the same
    // code ends up as Failed below.
    LONG rc = ERROR_MORE_DATA;
    // The value may grow between the size query and the read: ask again until it fits.
    for (int attempt = 0; rc == ERROR_MORE_DATA && attempt < 8; ++attempt) {
        // With no buffer the call only tells the size in bytes.
        rc = RegGetValueW(root, wide(key), wide(name), RRF_RT_ANY, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS)
            break;
        // One zeroed character of extra room beyond the size just reported.
        data.assign(size + sizeof(wchar_t), 0);
        // The size goes both ways: it must hold the buffer's capacity before the call and holds
        // the bytes of the value after it.
        size = static_cast<DWORD>(data.size());
        rc = RegGetValueW(root, wide(key), wide(name), RRF_RT_ANY, &type, data.data(), &size);
    }
    // A missing key and a missing value give the same status.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) {
        r.status = Status::NotFound;
        r.detail = QStringLiteral("Unable to open registry key \"%1\" for reading.").arg(pathkey);
        return r;
    }
    if (rc != ERROR_SUCCESS) {
        r.status = Status::Failed;
        r.detail = systemMessage(rc);
        return r;
    }
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: // RegGetValue has expanded it
        r.value = Cell(textOf(data, size, false).toStdString());
        break;
    case REG_MULTI_SZ:
        r.value = Cell(textOf(data, size, true).toStdString());
        break;
    // The number is unsigned, so 0xFFFFFFFF becomes 4294967295 and not -1.
    case REG_DWORD: {
        DWORD v = 0;
        memcpy(&v, data.data(), sizeof v);
        r.value = Cell(static_cast<std::int64_t>(v));
        break;
    }
    // The cell is signed: values up to 2^63 - 1 keep their size, larger ones turn negative.
    case REG_QWORD: {
        ULONGLONG v = 0;
        memcpy(&v, data.data(), sizeof v);
        r.value = Cell(static_cast<std::int64_t>(v));
        break;
    }
    default:
        // The value exists, but its type, binary data for instance, has no form here, so r.value
        // stays unset.
        r.status = Status::UnsupportedType;
        r.detail = QStringLiteral("The registry value \"%1\" is neither text nor a number.")
                       .arg(pathkey);
        return r;
    }
    r.status = Status::Found;
    return r;
}

// `detail` may be null and is written only on failure; after a success it still holds what the
// caller had in it.
bool writeString(const QString &pathkey, const QString &value, QString *detail) {
    const auto path = parsePath(pathkey);
    if (!path) {
        if (detail)
            *detail = QStringLiteral("Invalid root in registry key \"%1\".").arg(pathkey);
        return false;
    }
    const QString key = path->key;
    const QString name = path->valueName;
    // The size is in bytes and counts the terminating null: "ab" gives 6.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    // Stores the value as REG_SZ whatever type it had before.
    const LONG rc = RegSetKeyValueW(rootHandle(path->root), wide(key), wide(name), REG_SZ,
                                    value.utf16(), bytes);
    if (rc != ERROR_SUCCESS) {
        if (detail)
            *detail = systemMessage(rc);
        return false;
    }
    return true;
}

#else // the portable build: no registry

bool available() { return false; }

// The path is checked although nothing can be read, so a wrong root still gives BadPath. A good
// one gives NotFound, the same status as a value missing on Windows.
Result read(const QString &pathkey) {
    Result r;
    if (!parsePath(pathkey)) {
        r.status = Status::BadPath;
        r.detail = QStringLiteral("Invalid root in registry key \"%1\".").arg(pathkey);
        return r;
    }
    r.status = Status::NotFound;
    r.detail = QStringLiteral("There is no registry on this system: \"%1\" was not read.")
                   .arg(pathkey);
    return r;
}

// Fails for every path; only the text tells a wrong root from the absent registry.
bool writeString(const QString &pathkey, const QString &, QString *detail) {
    if (detail)
        *detail = parsePath(pathkey)
                      ? QStringLiteral("There is no registry on this system: \"%1\" was not "
                                       "written.").arg(pathkey)
                      : QStringLiteral("Invalid root in registry key \"%1\".").arg(pathkey);
    return false;
}

#endif

} // namespace tez::registry
