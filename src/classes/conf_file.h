// The optional program settings file tezdesk.conf of the program folder: INI-style groups
// ("[ftp]", a comment may follow the header: "[ftp] ; feltöltés") of "key=value" lines;
// lines beginning with ";" or "#" are comments. Groups and keys are matched without regard
// to letter case; a value is the rest of its line, trimmed, one pair of double quotes
// around it removed (";" and "," inside it are part of it). Every setting of the program
// is read through this one reader.
//
// Each line is read as UTF-8 when it is valid UTF-8, else as Windows-1250, the code page an
// ANSI editor on a Hungarian Windows writes. A value is written back only into a line that
// reads back to its own bytes, and only that line changes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tez {

class ConfFile {
public:
    struct Entry {
        QString group;  // as written, without the brackets
        QString key;    // as written
        QString value;
        int line = 0;   // 1 for the first line of the file
        bool exact = true;  // the line reads back to its own bytes
    };

    // The program folder's tezdesk.conf.
    static QString programPath();
    // Reads a file; a file that does not exist or cannot be read reads as empty.
    static ConfFile read(const QString &path);

    const QString &path() const { return path_; }
    bool exists() const { return exists_; }
    // Every line of the key in the group, in the file's order.
    QList<Entry> entries(const QString &group, const QString &key) const;
    // The value a setting has: its last line's (nullopt when none).
    std::optional<Entry> last(const QString &group, const QString &key) const;

    // Writes the file back with the value of one entry's line replaced, the key and
    // everything else kept byte for byte. False (nothing written) when the line does not
    // read exactly or the file cannot be written.
    bool replaceValue(const Entry &entry, const QString &value);

private:
    QString path_;
    bool exists_ = false;
    QList<QByteArray> lines_;
    QList<Entry> entries_;
};

} // namespace tez
