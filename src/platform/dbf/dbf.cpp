#include "platform/dbf/dbf.h"

#include "platform/codepage/codepage.h"

#include <QFile>

#include <shapefil.h>

#include <cstdio>
#include <cstring>

namespace tez::dbf {

namespace {

// The header versions of dBase III, dBase IV, FoxBASE, FoxPro and Visual FoxPro tables, with
// and without memo files.
bool knownVersion(unsigned char v) {
    switch (v) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32:
    case 0x43: case 0x63: case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xF5: case 0xFB:
        return true;
    default:
        return false;
    }
}

// Little-endian: the bytes 41 01 (hex) give 0x0141, or 321. The uchar casts keep bytes from 0x80
// up from being extended as negative numbers. The caller makes sure that the bytes are there.
unsigned u16(const char *p) { return unsigned(uchar(p[0])) | unsigned(uchar(p[1])) << 8; }
quint32 u32(const char *p) { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; }

// shapelib names the file itself (the base name with ".dbf", a ".cpg" beside it); these hooks
// open exactly the path the caller gave and no code page file, and keep its last complaint.
QString g_opening;
std::string g_lastError;

// The name serves only to spot the code page file; what opens is g_opening, which must therefore
// be set around the shapelib call. Null for the .cpg file tells shapelib that there is none.
SAFile openExact(const char *name, const char *access) {
    const std::size_t n = std::strlen(name);
    if (n >= 4 && (std::strcmp(name + n - 4, ".cpg") == 0 || std::strcmp(name + n - 4, ".CPG") == 0))
        return nullptr;
#ifdef _WIN32
    FILE *f = _wfopen(reinterpret_cast<const wchar_t *>(g_opening.utf16()),
                      QString::fromLatin1(access).toStdWString().c_str());
#else
    FILE *f = std::fopen(QFile::encodeName(g_opening).constData(), access);
#endif
    // The default hooks that read, write and close take this handle back as a FILE pointer.
    return reinterpret_cast<SAFile>(f);
}

void keepError(const char *message) { g_lastError = message ? message : ""; }

DBFHandle h(void *p) { return static_cast<DBFHandle>(p); }

} // namespace

std::unique_ptr<Table> Table::open(const QString &path, Mode mode) {
    const std::string where = path.toStdString();
    // The header is checked here first, so that shapelib only ever sees a sound table.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot open " + where);
    const qint64 size = file.size();
    const QByteArray head = file.read(32);
    if (head.size() < 32 || !knownVersion(uchar(head[0])))
        throw Error(where + " is no dBase table");
    const quint32 records = u32(head.constData() + 4);
    const unsigned headerLength = u16(head.constData() + 8);
    const unsigned recordLength = u16(head.constData() + 10);
    if (headerLength < 33 || recordLength < 1)
        throw Error(where + " has a malformed header");
    if (qint64(headerLength) + qint64(records) * recordLength > size)
        throw Error(where + " is shorter than its header says");
    const QByteArray descriptors = file.read(headerLength - 32);
    if (descriptors.size() != int(headerLength - 32))
        throw Error(where + " is shorter than its header says");

    auto t = std::unique_ptr<Table>(new Table);
    t->path_ = path;
    t->mode_ = mode;
    t->version_ = uchar(head[0]);
    t->records_ = int(records);
    int offset = 1;
    int pos = 0;
    for (; pos + 32 <= descriptors.size() && descriptors[pos] != '\r'; pos += 32) {
        const char *d = descriptors.constData() + pos;
        Field f;
        f.name = QString::fromLatin1(d, int(qstrnlen(d, 11))).trimmed();
        f.type = d[11];
        f.width = uchar(d[16]);
        f.decimals = uchar(d[17]);
        if (f.type == 'C' && f.decimals)  // wide text fields keep the high byte there
            f.width += f.decimals * 256, f.decimals = 0;
        t->fields_.push_back(f);
        t->offsets_.push_back(offset);
        offset += f.width;
    }
    if (pos >= descriptors.size() || offset > int(recordLength))
        throw Error(where + " has malformed field descriptors");
    file.close();

    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = openExact;
    hooks.Error = keepError;
    g_opening = path;
    g_lastError.clear();
    const QByteArray name = QFile::encodeName(path);
    DBFHandle dbf = DBFOpenLL(name.constData(), mode == Mode::ReadWrite ? "rb+" : "rb", &hooks);
    g_opening.clear();
    if (!dbf)
        throw Error("Cannot open " + where + (g_lastError.empty() ? "" : ": " + g_lastError));
    t->handle_ = dbf;
    if (DBFGetRecordCount(dbf) != t->records_ || dbf->nRecordLength != int(recordLength) ||
        dbf->nFields < int(t->fields_.size()))
        throw Error(where + " has malformed field descriptors");
    // Written back, the header keeps the date the file had, and the file keeps its end: no
    // end-of-file mark is added to a table that had none.
    DBFSetLastModifiedDate(dbf, uchar(head[1]), uchar(head[2]), uchar(head[3]));
    DBFSetWriteEndOfFileChar(dbf, 0);
    t->recordLength_ = int(recordLength);
    return t;
}

Table::~Table() { close(); }

// Closing twice is harmless, and the destructor relies on that. Reading or writing a record
// afterwards throws, because the handle is null.
void Table::close() {
    if (handle_)
        DBFClose(h(handle_));
    handle_ = nullptr;
}

// When two fields share a name, the first one wins.
int Table::fieldIndex(QStringView name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool Table::isDeleted(int record) const {
    if (!handle_ || record < 0 || record >= records_)
        throw Error("No record " + std::to_string(record) + " in " + path_.toStdString());
    return raw(record, -1) == "*";
}

// A negative field asks for the deletion mark. The upper bound of field is left to the callers.
// The result is a copy, since shapelib reuses its record buffer for the next read.
QByteArray Table::raw(int record, int field) const {
    if (!handle_ || record < 0 || record >= records_)
        throw Error("No record " + std::to_string(record) + " in " + path_.toStdString());
    const char *tuple = DBFReadTuple(h(handle_), record);
    if (!tuple)
        throw Error("Cannot read record " + std::to_string(record) + " of " + path_.toStdString());
    if (field < 0)
        return QByteArray(tuple, 1);
    return QByteArray(tuple + offsets_[std::size_t(field)], fields_[std::size_t(field)].width);
}

QString Table::text(int record, int field) const {
    if (field < 0 || field >= int(fields_.size()))
        return QString();
    QByteArray bytes = raw(record, field);
    const int nul = bytes.indexOf('\0');
    // Text ends at the first NUL even if bytes follow it; then blanks are cut from the right only,
    // so leading blanks stay.
    if (nul >= 0)
        bytes.truncate(nul);
    while (!bytes.isEmpty() && bytes.back() == ' ')
        bytes.chop(1);
    return fromWindows1250(bytes);
}

bool Table::logical(int record, int field) const {
    if (field < 0 || field >= int(fields_.size()))
        return false;
    const QByteArray b = raw(record, field);
    return !b.isEmpty() && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y');
}

double Table::number(int record, int field) const {
    if (field < 0 || field >= int(fields_.size()))
        return 0;
    const QByteArray b = raw(record, field);
    const Field &f = fields_[std::size_t(field)];
    // The cast to a signed type matters: four bytes of FF are -1, not 4294967295.
    if (f.type == 'I' && b.size() == 4)  // Visual FoxPro's four-byte integer
        return double(qint32(u32(b.constData())));
    if (f.type == 'B' && b.size() == 8) {  // Visual FoxPro's double
        double d;
        std::memcpy(&d, b.constData(), 8);
        return d;
    }
    bool ok = false;
    // QString's conversion takes a decimal point whatever the system's locale: " 12.50" gives
    // 12.5, while blanks or a row of asterisks give 0.
    const double d = QString::fromLatin1(b).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

void Table::setLogical(int record, int field, bool value) {
    if (!handle_ || mode_ != Mode::ReadWrite || field < 0 || field >= int(fields_.size()) ||
        record < 0 || record >= records_)
        throw Error("Cannot write field " + std::to_string(field) + " of record " +
                    std::to_string(record) + " in " + path_.toStdString());
    // The flag is written at the offset the reader takes it from: shapelib's own attribute
    // writers place fields by the low byte of a text field's width alone, so a wide text
    // field before the flag would have it land inside that text.
    g_lastError.clear();
    const char *tuple = DBFReadTuple(h(handle_), record);
    if (!tuple)
        throw Error("Cannot read record " + std::to_string(record) + " of " + path_.toStdString());
    QByteArray bytes(tuple, recordLength_);
    bytes[offsets_[std::size_t(field)]] = value ? 'T' : 'F';
    if (!DBFWriteTuple(h(handle_), record, bytes.data()))
        throw Error("Cannot write " + path_.toStdString() +
                    (g_lastError.empty() ? "" : ": " + g_lastError));
}

} // namespace tez::dbf
