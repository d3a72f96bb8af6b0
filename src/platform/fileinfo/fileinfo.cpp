/*
 * Finds the product version text of a Windows executable or library, and tells file sizes and free
 * space. On Windows the system's version functions answer productVersion; elsewhere it maps the
 * file and hands the bytes to productVersionOfImage. That goes from the headers through the
 * section table and the three-level resource tree to the version data, which versionFromResource
 * then walks as nested blocks. Both readers take offsets through Image, so a damaged file ends in
 * nullopt. No state is kept between calls.
 */
#include "platform/fileinfo/fileinfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <climits>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <vector>
#endif

namespace tez::fileinfo {

namespace {

// Bounds-checked little-endian reads over the image: every offset in a PE file comes from the
// file itself, so none is trusted.
class Image {
public:
    explicit Image(const QByteArray &b) : b_(b) {}
    bool has(qint64 off, qint64 len) const { return off >= 0 && len >= 0 && off + len <= b_.size(); }
    // A read outside the image gives 0, which the callers' checks turn into a failure: a signature
    // does not match, a block length is under 6.
    unsigned u16(qint64 off) const {
        return has(off, 2) ? unsigned(uchar(b_[int(off)])) | unsigned(uchar(b_[int(off + 1)])) << 8
                           : 0;
    }
    quint32 u32(qint64 off) const { return has(off, 4) ? quint32(u16(off)) | quint32(u16(off + 2)) << 16 : 0; }
    // A NUL-ended UTF-16 text that stops at `limit`, and where it ends (after the NUL).
    QString utf16(qint64 off, qint64 limit, qint64 *end) const {
        QString s;
        qint64 p = off;
        // Without a NUL the text ends at the limit, and `end` is then where reading stopped.
        while (p + 2 <= limit && has(p, 2)) {
            const char16_t c = char16_t(u16(p));
            p += 2;
            if (c == 0)
                break;
            s.append(QChar(c));
        }
        *end = p;
        return s;
    }

private:
    // Only a reference: the byte array must outlive the Image.
    const QByteArray &b_;
};

// Rounds up to a multiple of four: 38 becomes 40, 40 stays 40.
qint64 align4(qint64 v) { return (v + 3) & ~qint64(3); }

struct Section {
    quint32 va, vsize, raw, rawSize;
};

// One block of a version resource: its length, value length, type, key, where its value
// and its children start.
struct Block {
    qint64 start = 0, end = 0, value = 0, children = 0;
    unsigned valueLength = 0, type = 0;
    QString key;
};

// Reads the block at `at`, which must lie wholly before `limit`. Three 16-bit words come first,
// then the key, so a length under 6 cannot be a block. For a root at offset 0, the key
// VS_VERSION_INFO ends at 38 and the value starts at 40; with 52 value bytes the children start at
// 92.
std::optional<Block> readBlock(const Image &img, qint64 at, qint64 limit) {
    Block b;
    const unsigned len = img.u16(at);
    if (len < 6 || !img.has(at, len) || at + len > limit)
        return std::nullopt;
    b.start = at;
    b.end = at + len;
    b.valueLength = img.u16(at + 2);
    b.type = img.u16(at + 4);
    qint64 keyEnd = 0;
    b.key = img.utf16(at + 6, b.end, &keyEnd);
    b.value = align4(keyEnd);
    // The value length counts 16-bit characters in a text block (type 1) and bytes in others.
    const qint64 valueBytes = b.type == 1 ? qint64(b.valueLength) * 2 : b.valueLength;
    b.children = align4(b.value + valueBytes);
    return b;
}

// The children of a block, each once, until the block ends.
template <class F>
void eachChild(const Image &img, const Block &parent, F fn) {
    qint64 at = parent.children;
    // Each block read is at least 6 bytes long, so `at` moves forward and the loop ends. An
    // unreadable child stops the walk, but those already passed to fn count.
    while (at + 6 <= parent.end) {
        const auto child = readBlock(img, at, parent.end);
        if (!child)
            return;
        fn(*child);
        at = align4(child->end);
    }
}

std::optional<QString> versionFromResource(const Image &img, qint64 at, qint64 limit) {
    const auto root = readBlock(img, at, limit);
    if (!root || root->key != QLatin1String("VS_VERSION_INFO"))
        return std::nullopt;
    // The translation the file names first picks its string table; without one, the first
    // table that has the text.
    QString wanted;
    std::optional<QString> first, chosen;
    // A pass of its own before the strings, since the translation block may follow them. The words
    // 0x0409 and 0x04B0 give the table key "040904b0".
    eachChild(img, *root, [&](const Block &info) {
        if (info.key == QLatin1String("VarFileInfo")) {
            eachChild(img, info, [&](const Block &var) {
                if (var.key == QLatin1String("Translation") && var.valueLength >= 4 && wanted.isEmpty())
                    wanted = QStringLiteral("%1%2")
                                 .arg(img.u16(var.value), 4, 16, QLatin1Char('0'))
                                 .arg(img.u16(var.value + 2), 4, 16, QLatin1Char('0'));
            });
        }
    });
    eachChild(img, *root, [&](const Block &info) {
        if (info.key != QLatin1String("StringFileInfo"))
            return;
        eachChild(img, info, [&](const Block &table) {
            eachChild(img, table, [&](const Block &str) {
                if (str.key != QLatin1String("ProductVersion"))
                    return;
                qint64 end = 0;
                // Bounded by the end of the block, not by its declared value length.
                const QString v = img.utf16(str.value, str.end, &end);
                if (!first)
                    first = v;
                if (!chosen && table.key.compare(wanted, Qt::CaseInsensitive) == 0)
                    chosen = v;
            });
        });
    });
    std::optional<QString> v = chosen ? chosen : first;
    // Only a missing text gives nullopt; an empty one is returned as an empty string.
    if (!v)
        return std::nullopt;
    while (v->endsWith(QLatin1Char(' ')))
        v->chop(1);
    return v;
}

} // namespace

std::optional<QString> productVersionOfImage(const QByteArray &bytes) {
    const Image img(bytes);
    if (img.u16(0) != 0x5A4D)  // "MZ"
        return std::nullopt;
    // The offset may point anywhere: outside the image the signature reads as 0 and the test
    // fails.
    const qint64 pe = img.u32(0x3C);
    if (img.u32(pe) != 0x00004550)  // "PE\0\0"
        return std::nullopt;
    const qint64 coff = pe + 4;
    const unsigned sections = img.u16(coff + 2);
    const unsigned optSize = img.u16(coff + 16);
    const qint64 opt = coff + 20;
    const unsigned magic = img.u16(opt);
    qint64 dirs = 0;
    // The data directories start at 96 in a 32-bit optional header and at 112 in a 64-bit one.
    if (magic == 0x10B)
        dirs = opt + 96;
    else if (magic == 0x20B)
        dirs = opt + 112;
    else
        return std::nullopt;
    // The directory count stands just before the directories. Resources are the third 8-byte
    // entry, at 16, so three entries (24 bytes) must fit in the optional header.
    const quint32 dirCount = img.u32(dirs - 4);
    if (dirCount < 3 || dirs + 24 > opt + optSize)
        return std::nullopt;
    const quint32 rsrcRva = img.u32(dirs + 16);
    if (!rsrcRva)
        return std::nullopt;

    std::vector<Section> table;
    const qint64 sec = opt + optSize;
    for (unsigned i = 0; i < sections && i < 96; ++i) {
        const qint64 s = sec + qint64(i) * 40;
        if (!img.has(s, 40))
            return std::nullopt;
        // In the order of Section's members, which is not the order in the file.
        table.push_back({img.u32(s + 12), img.u32(s + 8), img.u32(s + 20), img.u32(s + 16)});
    }
    // A relative virtual address as an offset in the file, or -1.
    auto fileOffset = [&table](quint32 rva) -> qint64 {
        for (const Section &s : table) {
            const quint32 span = std::max(s.vsize, s.rawSize);
            // The address is compared with the section start first, so the unsigned subtraction
            // cannot wrap. With va 0x5000 and raw 0x3000, address 0x5120 is file offset 0x3120. An
            // address past the raw size has no bytes in the file.
            if (rva >= s.va && rva - s.va < span && rva - s.va < s.rawSize)
                return qint64(s.raw) + (rva - s.va);
        }
        return -1;
    };
    const qint64 root = fileOffset(rsrcRva);
    if (root < 0)
        return std::nullopt;
    // The resource tree: type 16 (version), then its first name, then its first language.
    auto entry = [&img, root](qint64 dir, int id) -> std::optional<quint32> {
        if (!img.has(dir, 16))
            return std::nullopt;
        const unsigned named = img.u16(dir + 12), ids = img.u16(dir + 14);
        for (unsigned i = 0; i < named + ids && i < 4096; ++i) {
            const qint64 e = dir + 16 + qint64(i) * 8;
            if (!img.has(e, 8))
                return std::nullopt;
            const quint32 name = img.u32(e);
            // A negative id takes the first entry of either kind. Otherwise entries with the high
            // bit set are skipped, because they are identified by a name, not a number.
            if (id < 0 || (!(name & 0x80000000u) && int(name) == id))
                return img.u32(e + 4);
        }
        return std::nullopt;
    };
    // The high bit marks a subdirectory and the rest is its offset from the resource root:
    // 0x80000018 is root + 0x18. A leaf gives -1.
    auto subdir = [root](quint32 v) -> qint64 {
        return (v & 0x80000000u) ? root + (v & 0x7FFFFFFFu) : -1;
    };
    const auto type = entry(root, 16);
    if (!type || subdir(*type) < 0)
        return std::nullopt;
    const auto name = entry(subdir(*type), -1);
    if (!name || subdir(*name) < 0)
        return std::nullopt;
    const auto lang = entry(subdir(*name), -1);
    // The third level must be a leaf, the opposite of the two above it.
    if (!lang || (*lang & 0x80000000u))
        return std::nullopt;
    const qint64 data = root + *lang;
    if (!img.has(data, 16))
        return std::nullopt;
    // The leaf's own position counts from the resource root, but the data address in it is
    // relative to the image, so it goes through the section table.
    const qint64 at = fileOffset(img.u32(data));
    const quint32 len = img.u32(data + 4);
    if (at < 0 || !img.has(at, len))
        return std::nullopt;
    return versionFromResource(img, at, at + len);
}

std::optional<QString> productVersion(const QString &path) {
#ifdef _WIN32
    const std::wstring w = path.toStdWString();
    DWORD ignored = 0;
    const DWORD len = GetFileVersionInfoSizeW(w.c_str(), &ignored);
    if (!len)
        return std::nullopt;
    std::vector<char> buf(len);
    if (!GetFileVersionInfoW(w.c_str(), 0, len, buf.data()))
        return std::nullopt;
    struct Lang { WORD lang, cp; } *tr = nullptr;
    UINT trLen = 0;
    // Stands when the file lists no complete translation pair.
    QString sub = QStringLiteral("\\StringFileInfo\\040904b0\\ProductVersion");
    if (VerQueryValueW(buf.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&tr), &trLen) &&
        trLen >= sizeof(Lang))
        sub = QStringLiteral("\\StringFileInfo\\%1%2\\ProductVersion")
                  .arg(tr->lang, 4, 16, QLatin1Char('0'))
                  .arg(tr->cp, 4, 16, QLatin1Char('0'));
    wchar_t *value = nullptr;
    UINT valueLen = 0;
    if (!VerQueryValueW(buf.data(), sub.toStdWString().c_str(), reinterpret_cast<void **>(&value), &valueLen) ||
        !value)
        return std::nullopt;
    // The value points into `buf`; the text is copied out here, before the buffer goes.
    QString v = QString::fromWCharArray(value);
    while (v.endsWith(QLatin1Char(' ')))
        v.chop(1);
    return v;
#else
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Mapped, not read: only the pages of the headers and the resource tree are touched,
    // however large the file.
    const qint64 n = f.size();
    // The offset of the PE header is in bytes 60 to 63, so a shorter file cannot be an image.
    if (n < 64)
        return std::nullopt;
    uchar *p = f.map(0, n);
    if (!p)
        return productVersionOfImage(f.readAll());
    // The array does not copy the mapped bytes, so reading must finish before the unmap; the
    // result owns its text. Its length is capped at INT_MAX, and offsets beyond that count as
    // outside the image.
    const auto v = productVersionOfImage(QByteArray::fromRawData(reinterpret_cast<const char *>(p), int(std::min<qint64>(n, INT_MAX))));
    f.unmap(p);
    return v;
#endif
}

// A folder gives -1 too, and an empty file 0.
qint64 size(const QString &path) {
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile() ? fi.size() : -1;
}

// -1 keeps an unknown amount apart from a full disk, which gives 0.
qint64 freeBytes(const QString &folder) {
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}

} // namespace tez::fileinfo
