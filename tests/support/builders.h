// Small files the updater's tests make: dBase tables as dBase III and Visual FoxPro write
// them, PE images with a version resource, zip archives, version lists.
#pragma once

#include "common/files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <vector>

namespace builders {

inline void put16(QByteArray &b, int at, unsigned v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
inline void put32(QByteArray &b, int at, quint32 v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
inline void add16(QByteArray &b, unsigned v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
inline void add32(QByteArray &b, quint32 v) {
    add16(b, v & 0xFFFF);
    add16(b, v >> 16);
}
inline void pad4(QByteArray &b) {
    while (b.size() % 4)
        b.append('\0');
}

// ---- dBase tables -------------------------------------------------------------------------

struct FieldSpec {
    QByteArray name;
    char type;
    int width;
    int decimals = 0;
};

struct Record {
    bool deleted = false;
    std::vector<QByteArray> values;  // raw, padded to the field's width by the builder
};

inline bool isVisualFoxPro(unsigned char v) { return v == 0x30 || v == 0x31 || v == 0x32; }

inline QByteArray dbfBytes(unsigned char version, const std::vector<FieldSpec> &fields,
                           const std::vector<Record> &records) {
    int recordLength = 1;
    for (const FieldSpec &f : fields)
        recordLength += f.width;
    const int headerLength = 32 + 32 * int(fields.size()) + 1 + (isVisualFoxPro(version) ? 263 : 0);
    QByteArray b(32, '\0');
    b[0] = char(version);
    b[1] = char(124);  // 2024
    b[2] = char(5);
    b[3] = char(17);
    put32(b, 4, quint32(records.size()));
    put16(b, 8, unsigned(headerLength));
    put16(b, 10, unsigned(recordLength));
    b[29] = char(0xC8);  // Windows-1250
    int offset = 1;
    for (const FieldSpec &f : fields) {
        QByteArray d(32, '\0');
        for (int i = 0; i < f.name.size() && i < 10; ++i)
            d[i] = f.name[i];
        d[11] = f.type;
        if (isVisualFoxPro(version))
            put32(d, 12, quint32(offset));
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        b += d;
        offset += f.width;
    }
    b.append('\r');
    if (isVisualFoxPro(version))
        b += QByteArray(263, '\0');
    for (const Record &r : records) {
        b.append(r.deleted ? '*' : ' ');
        for (std::size_t i = 0; i < fields.size(); ++i) {
            QByteArray v = i < r.values.size() ? r.values[i] : QByteArray();
            const FieldSpec &f = fields[i];
            if (f.type == 'N')
                v = v.rightJustified(f.width, ' ', true);
            else
                v = v.leftJustified(f.width, ' ', true);
            b += v;
        }
    }
    b.append('\x1A');
    return b;
}

// The version list's fields, in a usual order.
inline std::vector<FieldSpec> versionFields() {
    return {{"FOPROGRAM", 'L', 1},  {"CEL", 'C', 80},        {"VERZIO", 'C', 20},
            {"MERET", 'N', 12},     {"URL", 'C', 120},       {"KICSOMAGOL", 'L', 1},
            {"MEGTART", 'L', 1},    {"INDIT", 'L', 1},       {"FELTETELES", 'L', 1},
            {"FELTETEL_F", 'C', 80}, {"KELL", 'L', 1}};
}

struct Row {
    QByteArray cel;
    QByteArray verzio;
    qint64 meret = 0;
    QByteArray url;
    bool kicsomagol = false, megtart = false, indit = false, felteteles = false;
    QByteArray feltetel_f;
    bool foprogram = false;
    bool deleted = false;
    bool kell = false;
};

inline QByteArray versionList(const std::vector<Row> &rows, unsigned char version = 0x03) {
    std::vector<Record> records;
    auto l = [](bool v) { return QByteArray(v ? "T" : "F"); };
    for (const Row &r : rows)
        records.push_back({r.deleted,
                           {l(r.foprogram), r.cel, r.verzio, QByteArray::number(r.meret), r.url,
                            l(r.kicsomagol), l(r.megtart), l(r.indit), l(r.felteteles),
                            r.feltetel_f, l(r.kell)}});
    return dbfBytes(version, versionFields(), records);
}

// ---- PE images with a version resource ---------------------------------------------------

inline QByteArray utf16z(const QString &s) {
    QByteArray b;
    for (QChar c : s)
        add16(b, c.unicode());
    add16(b, 0);
    return b;
}

// One block of a version resource: header, key, value, children, lengths filled in.
inline QByteArray versionBlock(const QString &key, unsigned type, const QByteArray &value,
                               unsigned valueLength, const std::vector<QByteArray> &children) {
    QByteArray b;
    add16(b, 0);
    add16(b, valueLength);
    add16(b, type);
    b += utf16z(key);
    pad4(b);
    b += value;
    for (const QByteArray &c : children) {
        pad4(b);
        b += c;
    }
    put16(b, 0, unsigned(b.size()));
    return b;
}

inline QByteArray stringBlock(const QString &key, const QString &value) {
    const QByteArray v = utf16z(value);
    return versionBlock(key, 1, v, unsigned(v.size() / 2), {});
}

// A VS_VERSIONINFO with the product version text in table "040904b0" (or `table`).
inline QByteArray versionInfo(const QString &productVersion, const QString &table = "040904b0",
                              bool translation = true) {
    QByteArray fixed(52, '\0');
    put32(fixed, 0, 0xFEEF04BD);
    const QByteArray strings = versionBlock(
        "StringFileInfo", 1, {}, 0,
        {versionBlock(table, 1, {}, 0,
                      {stringBlock("CompanyName", "tezdesk"), stringBlock("ProductVersion", productVersion),
                       stringBlock("FileDescription", "test")})});
    std::vector<QByteArray> children{strings};
    if (translation) {
        QByteArray tr;
        add16(tr, table.left(4).toUInt(nullptr, 16));
        add16(tr, table.mid(4).toUInt(nullptr, 16));
        children.push_back(versionBlock("VarFileInfo", 1, {}, 0, {versionBlock("Translation", 0, tr, 4, {})}));
    }
    return versionBlock("VS_VERSION_INFO", 0, fixed, 52, children);
}

// A PE image (PE32, or PE32+ when `wide`) whose resource section holds `version` (none when
// empty) as resource type 16.
inline QByteArray peImage(const QByteArray &version, bool wide = false) {
    const quint32 rsrcRva = 0x1000, rawAt = 0x200;
    QByteArray rsrc;
    auto dir = [&rsrc](quint32 id, quint32 target) {
        rsrc += QByteArray(12, '\0');
        add16(rsrc, 0);
        add16(rsrc, 1);
        add32(rsrc, id);
        add32(rsrc, target);
    };
    if (!version.isEmpty()) {
        dir(16, 0x80000000u | 0x18);
        dir(1, 0x80000000u | 0x30);
        dir(0x409, 0x48);
        add32(rsrc, rsrcRva + 0x58);
        add32(rsrc, quint32(version.size()));
        add32(rsrc, 0);
        add32(rsrc, 0);
        rsrc += version;
    } else {
        dir(3, 0x80000000u | 0x18);  // an icon directory, nothing under it
        rsrc += QByteArray(16, '\0');
    }
    QByteArray b(int(rawAt), '\0');
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, 0x40);
    b[0x40] = 'P';
    b[0x41] = 'E';
    const int coff = 0x44;
    put16(b, coff, 0x14C);
    put16(b, coff + 2, 1);
    const unsigned optSize = wide ? 240 : 224;
    put16(b, coff + 16, optSize);
    const int opt = coff + 20;
    put16(b, opt, wide ? 0x20B : 0x10B);
    const int dirs = opt + (wide ? 112 : 96);
    put32(b, dirs - 4, 16);
    put32(b, dirs + 16, rsrcRva);
    put32(b, dirs + 20, quint32(rsrc.size()));
    const int sec = opt + int(optSize);
    const char name[] = ".rsrc";
    for (int i = 0; i < 5; ++i)
        b[sec + i] = name[i];
    put32(b, sec + 8, quint32(rsrc.size()));
    put32(b, sec + 12, rsrcRva);
    put32(b, sec + 16, quint32(rsrc.size()));
    put32(b, sec + 20, rawAt);
    return b + rsrc;
}

// ---- zip archives ---------------------------------------------------------------------------

struct ZipEntry {
    QByteArray name;
    QByteArray content;
    bool symlink = false;
};

inline void writeZip(const QString &path, const std::vector<ZipEntry> &entries) {
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        qFatal("cannot create %s", qPrintable(path));
    for (const ZipEntry &e : entries) {
        // libzip reads the buffers when it writes the archive, at zip_close.
        zip_source_t *src = zip_source_buffer(z, e.content.constData(), zip_uint64_t(e.content.size()), 0);
        const zip_int64_t i = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_UTF_8);
        if (i < 0)
            qFatal("cannot add %s", e.name.constData());
        if (e.symlink)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    }
    if (zip_close(z) != 0)
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace builders
