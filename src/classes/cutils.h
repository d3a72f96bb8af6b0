// The utilities object `utils`: values turned into text for statements and lists, version
// numbers compared for the update check, registry values, working days, numbers in words
// and a few text helpers. It holds no state; every routine is static.
//
// Texts follow the run's conventions: decimal comma, dates as yyyy.mm.dd, date-times as
// yyyy.mm.dd hh:mm on the 24-hour clock.
#pragma once

#include "platform/value/value.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tez {

// The text without the blanks (spaces) at its two ends; other white space stays.
QString trimBlanks(const QString &s);

class cutils {
public:
    // A value as text: a text unchanged, a logical "I"/"H", a number with two decimals
    // after a comma or, when those are ",00", as a whole number (whole numbers of 64 bits
    // exactly), a date-time as "yyyy.mm.dd hh:mm". Null gives nullopt, or the empty text
    // when `nulltostring`. `trimmel` trims the blanks at both ends; `pp` puts the text in
    // single quotes with each quote inside doubled.
    static std::optional<QString> ToString(const Cell &p, bool pp = false,
                                           bool nulltostring = false, bool trimmel = false);
    // A date as "yyyy.mm.dd"; an invalid (empty) date counts as null.
    static std::optional<QString> ToString(const QDate &p, bool pp = false,
                                           bool nulltostring = false, bool trimmel = false);

    // Whether the version p1 ("major.minor.build") is older than p2, the parts compared as
    // numbers from the left. A version without exactly three parts: a message, and false.
    static bool AzElsoVerzioszamKisebb(const QString &p1, const QString &p2);

    // The registry value at a full path ("HKCU\Software\...\ValueName"): text for a text
    // value, Int64 for a double-word value. A value that cannot be read (and every value on
    // a system without a registry) throws AppError errnum::kClientError.
    static Cell readregistrystring(const QString &pathkey);
    // Writes a text value at a full path; false when nothing was written.
    static bool writeregistrystring(const QString &pathkey, const QString &strvalue);

    // A usable bare file name: no folder or drive, no character ConvertFileNameToValid
    // replaces, a non-empty name whose stem is no reserved device name.
    static bool ValidFileName(const QString &tcfilename);
    // Each of \ / : * ? " < > | replaced by ".".
    static QString ConvertFileNameToValid(const QString &accna);
    // The absolute, cleaned path of a name (relative names against the current folder).
    static QString GetFullPath(const QString &tcname);
    // The size in bytes of the first file (by name) matching the name, wildcards allowed in
    // its file-name part; -1 when none matches.
    static qint64 FileSize(const QString &sfile);

    // A whole number of 0 or more in base 2 to 36 (digits 0-9, then A-Z); the empty text
    // for a negative number or a base outside 2 to 36.
    static QString dectobasx(qint64 ntempnum, int nnewbase);

    // Working days: Monday to Friday, with the 2012 calendar's moved days.
    static bool Munkanap(const QDate &wdate = QDate::currentDate());
    // The nearest working day strictly before / after the date; invalid for an invalid date.
    static QDate ElozoMunkanap(const QDate &datum = QDate::currentDate());
    static QDate KovetkezoMunkanap(const QDate &datum = QDate::currentDate());

    // The whole part of a number in Hungarian words. From 10^12 up (in absolute value): the
    // wait notice "Túl nagy a kiírandó szám!" and the empty text.
    static QString Num2Word(double pninputnumber);
    // 0 to 99 in words (0: the empty text); the empty text outside that range.
    static QString MakeWord(int pnpartialnumber);

    // Null stays null; a text is read as "yyyy.mm.dd" (null when it is no date); a
    // date-time gives its day at 00:00; any other value is returned unchanged.
    static Cell ToDate(const Cell &p);
    // Null stays null; a text is read as "yyyy.mm.dd[ hh:mm[:ss]]" (null when it is no
    // date); any other value is returned unchanged.
    static Cell ToDateTime(const Cell &p);
    // Null stays null; a text gives the whole number at its start (0 when none; Int64,
    // held at the 64-bit limits); a date-time gives its day at 00:00; any other value is
    // returned unchanged.
    static Cell ToInt(const Cell &p);

    // Each ' replaced by `, then the control characters 1 to 31 removed.
    static QString SafeString(const QString &s);
    // Each blank replaced by "+".
    static QString ReplaceSpaces(const QString &s);
    // Trimmed of blanks, each run of blanks inside made one blank.
    static QString RemoveDupSpaces(const QString &src);
    // The Hungarian accented vowels replaced by their plain letters.
    static QString ToASCII(const QString &s);
};

} // namespace tez
