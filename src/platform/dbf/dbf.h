// dBase tables (.dbf) as dBase III, FoxPro and Visual FoxPro write them: the header and its
// field descriptors, fixed-width records with a deletion mark each. Fields are found by name
// with the widths the file declares; text is Windows-1250. A file that is not such a table,
// or is cut short, raises dbf::Error when it is opened; nothing here reads past its end.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tez::dbf {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Field {
    QString name;   // as the file writes it (matched without regard to case)
    char type = 0;  // 'C', 'N', 'L', 'D', 'F', 'I', ...
    int width = 0;
    int decimals = 0;
};

class Table {
public:
    enum class Mode { ReadOnly, ReadWrite };

    // Opens the table; throws Error when the file is missing, is no dBase table or is shorter
    // than its header says.
    static std::unique_ptr<Table> open(const QString &path, Mode mode = Mode::ReadOnly);
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    const QString &path() const { return path_; }
    unsigned char versionByte() const { return version_; }
    const std::vector<Field> &fields() const { return fields_; }
    // The field of that name without regard to case, or -1.
    int fieldIndex(QStringView name) const;

    // Every record in file order, deleted ones included.
    int recordCount() const { return records_; }
    bool isDeleted(int record) const;

    // A field's text without its trailing blanks ("" for a field of -1).
    QString text(int record, int field) const;
    // A logical field: true for T, t, Y, y; false otherwise (also for a field of -1).
    bool logical(int record, int field) const;
    // A number field (N, F, or Visual FoxPro's binary I); 0 when blank or for a field of -1.
    double number(int record, int field) const;

    // Writes a logical field in place (ReadWrite only); throws Error when it cannot.
    void setLogical(int record, int field, bool value);

    // Writes what is pending and closes the file; later calls do nothing.
    void close();

private:
    Table() = default;
    QByteArray raw(int record, int field) const;

    QString path_;
    void *handle_ = nullptr;  // shapelib's DBFHandle
    Mode mode_ = Mode::ReadOnly;
    unsigned char version_ = 0;
    int records_ = 0;
    int recordLength_ = 0;
    std::vector<Field> fields_;
    // Of each field within a record (the deletion mark is byte 0): the one computation that
    // reading and writing share.
    std::vector<int> offsets_;
};

} // namespace tez::dbf
