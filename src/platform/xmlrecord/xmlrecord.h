// A one-record table stored as an XML document with an XML Schema file beside it.
//
// The document holds one record element whose children are the record's fields, one
// element per field with the value as text. The schema file names the fields, their order
// and their types; reading takes the fields from the schema, so a field the schema has and
// the document lacks reads as empty. Writing replaces both files, each atomically, and
// always writes UTF-8. Reading accepts UTF-8, UTF-16 and the single-byte Windows code pages
// of codepage.h when the XML declaration names them.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace tez::xmlrecord {

// A field as the schema declares it.
struct Field {
    QString name;
    QString type = QStringLiteral("string");   // built-in XML Schema type, local name
    QList<QPair<QString, QString>> facets;      // restriction facets in schema order
    // The "maxLength" (or "length") facet; -1 when the schema sets no limit.
    int maxLength() const;
};

struct Record {
    QString documentElement;                    // name of the element around the record
    QList<Field> fields;                        // from the schema, in its order
    QStringList values;                         // one per field
    // Children of the record element that the schema does not name: kept so that writing
    // back never drops what the document held.
    QList<QPair<QString, QString>> extras;

    // Position of a field by name, ignoring case; -1 when the record has none.
    int indexOf(const QString &name) const;
};

class Error : public std::runtime_error {
public:
    enum Kind {
        Missing,     // the file does not exist
        Unreadable,  // it exists but cannot be read
        Malformed,   // not XML, or not the expected shape
        Unwritable,  // writing failed; the file on disk is unchanged
    };
    // A malformed file's message names the file, the line and the column (also given here,
    // 1-based; 0 where no place in the file applies).
    Error(Kind kind, QString file, QString message, qint64 line = 0, qint64 column = 0)
        : std::runtime_error(message.toStdString()), kind_(kind), file_(std::move(file)),
          message_(std::move(message)), line_(line), column_(column) {}
    Kind kind() const { return kind_; }
    const QString &file() const { return file_; }
    const QString &message() const { return message_; }
    qint64 line() const { return line_; }
    qint64 column() const { return column_; }

private:
    Kind kind_;
    QString file_;
    QString message_;
    qint64 line_;
    qint64 column_;
};

// The fields of the record element `recordName` (name matched ignoring case) as the schema
// file declares them. A field without a name, a name that is no XML name (isFieldName) and a
// name given twice (ignoring case) are refused. A file nested deeper than 32 levels is
// refused before it is read. Throws Error.
QList<Field> readSchema(const QString &xsdPath, const QString &recordName);

// Reads the record: fields from the schema file, values from the document. The document
// must hold exactly one record element `recordName` directly below its document element,
// whatever that element is named. Throws Error.
Record read(const QString &xmlPath, const QString &xsdPath, const QString &recordName);

// Writes the schema file and the document from `record`. Each file is replaced whole or not
// at all, and both are written out before either is replaced. A value holding a character
// that XML 1.0 cannot carry is refused before anything is written. The document names its
// schema `schemaLocation`, by default the schema file's own name (a file written under a
// working name and renamed afterwards names its final one). Throws Error.
void write(const QString &xmlPath, const QString &xsdPath, const QString &recordName,
           const Record &record, const QString &schemaLocation = {});

// Whether a field name can be written as an element of its own: an XML name without ":".
bool isFieldName(const QString &name);

// Whether text can be stored as an element value and read back unchanged.
bool isStorable(const QString &text);

} // namespace tez::xmlrecord
