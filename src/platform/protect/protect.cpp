/*
 * Turns a password into a text that can be stored, and back again. The stored text is a fixed
 * prefix, a three-character tag naming the scheme and the encrypted bytes in base64. The platform
 * decides at build time which pair of native functions does the work: Windows data protection, or
 * a libsodium secret box under a key file of the user. Protecting throws Error when it fails; the
 * way back returns the reason as text beside an empty password. The key file's path is looked up
 * anew each time, so setKeyFile() has to run before the first password is handled.
 */
#include "platform/protect/protect.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <optional>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tez::protect {

namespace {

// The clear text back from its UTF-8 bytes whole: QString::fromUtf8 would drop a U+FEFF that
// a password begins with.
QString clearFromUtf8(const char *data, qsizetype size) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8(QByteArrayView(data, size));
}

} // namespace

namespace {

QString g_keyFile;

// Both tags exist on every platform, so a text from the other system gets its own message.
// unprotect() cuts exactly three characters, so a new tag must have that length too.
const QString kSodiumTag = QStringLiteral("s1:");   // libsodium secret box, key file
const QString kWindowsTag = QStringLiteral("w1:");  // Windows data protection

// A character outside the alphabet fails the whole text instead of being skipped. Empty text
// decodes to empty bytes, which is not a failure here.
std::optional<QByteArray> decodeBase64(const QString &text) {
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(),
                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return *r;
}

const QString kDamaged = QStringLiteral("A védett jelszó sérült, nem olvasható.");

#ifdef _WIN32

// Call it straight after the failing call: the next Windows call may replace the code.
QString windowsError() {
    return QStringLiteral("Windows hibakód: %1").arg(GetLastError());
}

QString protectNative(const QString &clear) {
    QByteArray in = clear.toUtf8();
    DATA_BLOB inBlob{DWORD(in.size()), reinterpret_cast<BYTE *>(in.data())};
    DATA_BLOB outBlob{};
    // With UI_FORBIDDEN the call fails where it would otherwise show a dialog.
    if (!CryptProtectData(&inBlob, L"tezdesk", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &outBlob))
        throw Error(QStringLiteral("A jelszó védelme nem sikerült (%1).").arg(windowsError()));
    // Copied first, because the output buffer belongs to Windows' allocator and goes back through
    // LocalFree below.
    const QByteArray out(reinterpret_cast<const char *>(outBlob.pbData), int(outBlob.cbData));
    SecureZeroMemory(in.data(), size_t(in.size()));
    LocalFree(outBlob.pbData);
    return prefix() + kWindowsTag + QString::fromLatin1(out.toBase64());
}

Unprotected unprotectNative(const QString &tag, const QString &body) {
    if (tag != kWindowsTag)
        return {{}, QStringLiteral("A jelszót egy nem Windows rendszerű gépen védték, "
                                   "ezen a gépen nem olvasható.")};
    const auto bytes = decodeBase64(body);
    if (!bytes)
        return {{}, kDamaged};
    QByteArray in = *bytes;
    DATA_BLOB inBlob{DWORD(in.size()), reinterpret_cast<BYTE *>(in.data())};
    DATA_BLOB outBlob{};
    if (!CryptUnprotectData(&inBlob, nullptr, nullptr, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &outBlob))
        return {{}, QStringLiteral("A jelszó nem olvasható: más felhasználó vagy más gép védte "
                                   "(%1).")
                        .arg(windowsError())};
    // Decoded before the buffer is wiped, and wiped before it is freed.
    const QString clear =
        clearFromUtf8(reinterpret_cast<const char *>(outBlob.pbData), qsizetype(outBlob.cbData));
    SecureZeroMemory(outBlob.pbData, outBlob.cbData);
    LocalFree(outBlob.pbData);
    return {clear, {}};
}

#else

// The destructor wipes the key on each way out of a scope, exceptions included.
struct Key {
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// sodium_init() gives 1 when it has already run, so calling this before every operation does no
// harm.
void initSodium() {
    if (sodium_init() < 0)
        throw Error(QStringLiteral("A titkosító könyvtár nem indult el."));
}

// Reads the key; false when the file does not exist. A key file that others could read,
// that another user owns or that has the wrong size is refused.
bool loadKey(const QString &path, Key &key) {
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link at the path an error. The checks below use the open
    // descriptor, so they concern the very file that is read.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Only a missing file may lead to a new key; any other error throws, so that an existing
        // key is not taken for absent.
        if (errno == ENOENT)
            return false;
        const QString why = errnoText();
        throw Error(QStringLiteral("A kulcsfájl nem olvasható: %1 (%2)").arg(path, why), path, why);
    }
    // The bytes are read last, once type, owner and mode have passed. Mode 0640 gives 040 under
    // the mask 077 and is refused; 0600 and 0400 give 0.
    struct stat st {};
    QString problem;
    if (::fstat(fd, &st) != 0)
        problem = errnoText();
    else if (!S_ISREG(st.st_mode))
        problem = QStringLiteral("nem közönséges fájl");
    else if (st.st_uid != ::geteuid())
        problem = QStringLiteral("más felhasználó tulajdona");
    else if (st.st_mode & 077)
        problem = QStringLiteral("csak a tulajdonosa olvashatja, de más felhasználók is "
                                 "hozzáférnek; a jogosultsága 0600 legyen");
    else if (st.st_size != off_t(sizeof key.bytes) ||
             ::read(fd, key.bytes, sizeof key.bytes) != ssize_t(sizeof key.bytes))
        problem = QStringLiteral("hibás méretű");
    ::close(fd);
    // Thrown only after the close, so no failed check leaves the descriptor open.
    if (!problem.isEmpty())
        throw Error(QStringLiteral("A kulcsfájl nem használható: %1 (%2)").arg(path, problem),
                    path, problem);
    return true;
}

// Creates the key file with mode 0600. Two programs starting at once agree on one key:
// the file appears whole or not at all, and the first one wins.
void createKey(const QString &path) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(dir)) {
        if (!QDir().mkpath(dir))
            throw Error(QStringLiteral("A kulcsfájl mappája nem hozható létre: %1").arg(dir), path);
        // Only a folder made here is narrowed to its owner; an existing one keeps its permissions.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Eight random bytes make 16 hex digits, a temporary name of this call's own. It lies beside
    // the key file because link() and rename() work within one file system.
    unsigned char suffix[8];
    randombytes_buf(suffix, sizeof suffix);
    const QByteArray tmp =
        QFile::encodeName(path) + ".tmp" +
        QByteArray(reinterpret_cast<const char *>(suffix), sizeof suffix).toHex();
    const QByteArray name = QFile::encodeName(path);

    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0) {
        const QString why = errnoText();
        throw Error(QStringLiteral("A kulcsfájl nem hozható létre: %1 (%2)").arg(path, why), path,
                    why);
    }
    Key key;
    crypto_secretbox_keygen(key.bytes);
    // A short write counts as failure, and the data is flushed before the file gets its final
    // name.
    const bool written = ::write(fd, key.bytes, sizeof key.bytes) == ssize_t(sizeof key.bytes) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    // link() never replaces a file: EEXIST means another program's key is in place, and ours is
    // dropped with the temporary file. rename() would replace one, so it is tried only when no key
    // is seen there.
    bool placed = false;
    if (written) {
        if (::link(tmp.constData(), name.constData()) == 0 || errno == EEXIST)
            placed = true;
        else if ((errno == EPERM || errno == EOPNOTSUPP) && !QFileInfo::exists(path))
            placed = ::rename(tmp.constData(), name.constData()) == 0;  // no hard links here
    }
    // Taken before unlink(), which may change errno.
    const QString why = errnoText();
    ::unlink(tmp.constData());
    if (!placed)
        throw Error(QStringLiteral("A kulcsfájl nem írható: %1 (%2)").arg(path, why), path, why);
}

QString protectNative(const QString &clear) {
    initSodium();
    const QString path = keyFile();
    Key key;
    if (!loadKey(path, key)) {
        createKey(path);
        // Read back from the file, since the key that won may be another program's.
        if (!loadKey(path, key))
            throw Error(QStringLiteral("A kulcsfájl nem található: %1").arg(path), path);
    }
    QByteArray plain = clear.toUtf8();
    // Nonce, then authentication code, then cipher text: a password of 5 bytes gives 24 + 16 + 5 =
    // 45 bytes, 60 characters in base64.
    QByteArray box(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) +
                       plain.size(),
                   '\0');
    auto *out = reinterpret_cast<unsigned char *>(box.data());
    // A fresh nonce for each call, as one must not repeat under the same key. The same password
    // therefore gives a different text each time, and stored texts cannot be compared.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), out, key.bytes);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return prefix() + kSodiumTag + QString::fromLatin1(box.toBase64());
}

Unprotected unprotectNative(const QString &tag, const QString &body) {
    if (tag != kSodiumTag)
        return {{}, QStringLiteral("A jelszót egy Windows rendszerű gépen védték, "
                                   "ezen a gépen nem olvasható.")};
    const auto box = decodeBase64(body);
    // Also keeps the sizes below from going negative; exactly 40 bytes is an empty password.
    if (!box || box->size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return {{}, kDamaged};
    try {
        initSodium();
        const QString path = keyFile();
        Key key;
        // No key is created here: a new one could not open an existing text.
        if (!loadKey(path, key))
            return {{}, QStringLiteral("A jelszó nem olvasható: ennek a felhasználónak nincs "
                                       "kulcsa (%1), más felhasználó vagy más gép védte.")
                            .arg(path)};
        const auto *in = reinterpret_cast<const unsigned char *>(box->constData());
        const auto cipherSize = box->size() - qsizetype(crypto_secretbox_NONCEBYTES);
        QByteArray plain(cipherSize - qsizetype(crypto_secretbox_MACBYTES), '\0');
        // The authentication code is checked first. A wrong key and altered bytes fail alike, so
        // the message names both.
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                       in + crypto_secretbox_NONCEBYTES,
                                       static_cast<unsigned long long>(cipherSize), in,
                                       key.bytes) != 0)
            return {{}, QStringLiteral("A jelszó nem olvasható: más felhasználó vagy más gép "
                                       "védte, vagy sérült.")};
        const QString clear = clearFromUtf8(plain.constData(), plain.size());
        sodium_memzero(plain.data(), size_t(plain.size()));
        return {clear, {}};
    } catch (const Error &e) {
        return {{}, e.message()};
    }
}

#endif

} // namespace

QString prefix() { return QStringLiteral("tezprot:"); }

bool isProtected(const QString &stored) { return stored.startsWith(prefix()); }

// Does not look for the prefix: a text already protected is wrapped again and then needs
// unprotect() twice.
QString protect(const QString &clear) { return protectNative(clear); }

Unprotected unprotect(const QString &stored) {
    // A text without the prefix is taken as a clear password and returned unchanged, with no
    // error.
    if (!isProtected(stored))
        return {stored, {}};
    // "tezprot:s1:AAAA" leaves "s1:AAAA", so the tag is "s1:" and the body "AAAA".
    const QString rest = stored.mid(prefix().size());
    const QString tag = rest.left(3);
    if (tag != kSodiumTag && tag != kWindowsTag)
        return {{}, QStringLiteral("A jelszó ismeretlen védelmi formában van tárolva.")};
    return unprotectNative(tag, rest.mid(3));
}

// An empty path brings back the search in keyFile().
void setKeyFile(const QString &path) { g_keyFile = path; }

QString keyFile() {
    if (!g_keyFile.isEmpty())
        return g_keyFile;
    // An empty variable counts as unset. Whichever source gives the path, passwords protected
    // under another key file cannot be opened with this one.
    const QByteArray env = qgetenv("TEZDESK_PROTECT_KEY");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tezdesk/protect.key");
}

} // namespace tez::protect
