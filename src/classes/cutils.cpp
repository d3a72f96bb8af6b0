/*
 * Turns cell values, dates and numbers into the program's text forms and back, and adds rules for
 * versions, file names, registry values and working days. ToString picks the text by cell type and
 * passes it to finish for trimming and quoting. In the other direction ToDate, ToDateTime and
 * ToInt map a cell to a cell through readRunDateTime and leadingWhole, and an unreadable date
 * becomes null, not an error. The searches for the previous and next working day ask Munkanap day
 * by day. The routines keep no state of their own between calls, so their order is free.
 */
#include "classes/cutils.h"

#include "platform/registry/registry.h"
#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cmath>
#include <limits>

namespace tez {

QString trimBlanks(const QString &s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

namespace {

QString dateText(int y, int m, int d) {
    return QString::asprintf("%04d.%02d.%02d", y, m, d);
}

// Two decimals after a comma; a whole number when those are "00". Each form rounds to the
// nearest value it can show, and never shows a negative zero.
QString numberText(double x) {
    if (!std::isfinite(x))
        return QString();
    QString s = QString::number(x, 'f', 2); // C-locale, no group separators
    // The test looks at the rounded digits: 12.5 gives "12.50" and then "12,50", 1234.999 gives
    // "1235.00" and then "1235", and -0.001 gives "-0.00", which ends as "0".
    if (s.endsWith(QLatin1String("00"))) {
        s.chop(3);
        if (s == QLatin1String("-0"))
            s = QStringLiteral("0");
        return s;
    }
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// Trimming comes first, because the outer quotes would shield the blanks. Inner quotes are doubled
// before the outer pair is added, so " O'Hara " with both flags becomes 'O''Hara'.
std::optional<QString> finish(QString s, bool pp, bool trimmel) {
    if (trimmel)
        s = trimBlanks(s);
    if (pp)
        s = QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) +
            QLatin1Char('\'');
    return s;
}

// Reads a date, and when wanted a time, in the run's format: "yyyy.mm.dd" (also with "-"
// or "/", one-digit month and day, a closing point) and " hh:mm" or " hh:mm:ss".
std::optional<DateTime> readRunDateTime(const QString &text, bool keepTime) {
    // The \2 makes the second separator repeat the first: "2024-1-5" matches, "2024.01-05" does
    // not.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})([./-])(\d{1,2})\2(\d{1,2})\.?(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int y = m.captured(1).toInt();
    const int mo = m.captured(3).toInt();
    const int d = m.captured(4).toInt();
    if (!QDate(y, mo, d).isValid())
        return std::nullopt;
    // Groups that took no part in the match are empty and convert to 0, so a missing time means
    // midnight. The range check runs even when keepTime is false, so "2024.01.05 25:00" is refused
    // as a date too.
    const int h = m.captured(5).toInt();
    const int mi = m.captured(6).toInt();
    const int se = m.captured(7).toInt();
    if (h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    return keepTime ? DateTime::fromParts(y, mo, d, h, mi, se) : DateTime::fromParts(y, mo, d);
}

DateTime dayOf(DateTime t) {
    const DateTime::Parts p = t.parts();
    return DateTime::fromParts(p.year, p.month, p.day);
}

// The whole number at the start of a text after blanks and a sign, held at the limits.
std::int64_t leadingWhole(const QString &s, bool allowSign) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (allowSign && i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    // This is 2^63, the magnitude of the lowest 64-bit value and one more than the highest.
    // Collecting the digits unsigned lets both limits be reached without signed overflow.
    constexpr std::uint64_t kMaxMagnitude =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    std::uint64_t v = 0;
    for (; i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'); ++i) {
        const unsigned digit = s.at(i).unicode() - u'0';
        // The test precedes the multiplication so that v cannot pass the limit. With v at
        // 922337203685477580, a digit 8 gives exactly 2^63 and a 9 is held there; once held,
        // further digits change nothing.
        v = v > (kMaxMagnitude - digit) / 10 ? kMaxMagnitude : v * 10 + digit;
    }
    if (negative)
        return v == kMaxMagnitude ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(v);
    return v >= kMaxMagnitude ? std::numeric_limits<std::int64_t>::max()
                              : static_cast<std::int64_t>(v);
}

struct MonthDay {
    int month, day;
};

// 2012: the Saturdays worked in exchange for bridge days, and the days off on weekdays
// (public holidays and the bridge days themselves).
constexpr std::array<MonthDay, 5> kWorkedSaturdays2012 = {{{3, 24}, {4, 21}, {10, 27}, {11, 10}, {12, 15}}};
constexpr std::array<MonthDay, 17> kDaysOff2012 = {{{1, 1}, {3, 15}, {3, 16}, {4, 8}, {4, 9},
                                                     {4, 30}, {5, 1}, {5, 27}, {5, 28}, {8, 20},
                                                     {10, 22}, {10, 23}, {11, 1}, {11, 2},
                                                     {12, 24}, {12, 25}, {12, 26}}};

template <std::size_t N>
bool listed(const std::array<MonthDay, N> &days, const QDate &d) {
    for (const MonthDay &md : days)
        if (md.month == d.month() && md.day == d.day())
            return true;
    return false;
}

// The search starts one step away, so the given date itself is never returned. Going forward from
// 14 March 2012, the 15th and 16th are listed days off and the 17th and 18th a weekend, which
// gives the 19th.
QDate nearestWorkingDay(const QDate &from, int step) {
    if (!from.isValid())
        return QDate();
    QDate d = from.addDays(step);
    // No stretch without a working day is longer than a few days; the bound only guards
    // against the calendar ever being edited into one.
    for (int i = 0; i < 60 && d.isValid(); ++i, d = d.addDays(step))
        if (cutils::Munkanap(d))
            return d;
    return QDate();
}

} // namespace

std::optional<QString> cutils::ToString(const Cell &p, bool pp, bool nulltostring, bool trimmel) {
    QString s;
    switch (p.type()) {
    case CellType::Null:
        // Null returns without passing through finish, so its empty text has no quotes even when
        // pp is set, while an empty Text cell with pp gives a pair of quotes.
        if (nulltostring)
            return QString();
        return std::nullopt;
    case CellType::Text: s = QString::fromStdString(p.text()); break;
    case CellType::Bool: s = p.boolean() ? QStringLiteral("I") : QStringLiteral("H"); break;
    case CellType::Int32: s = QString::number(p.i32()); break;
    case CellType::Int64: s = QString::number(static_cast<qint64>(p.i64())); break;
    case CellType::Double: s = numberText(p.dbl()); break;
    case CellType::DateTime: {
        const DateTime::Parts t = p.dateTime().parts();
        s = dateText(t.year, t.month, t.day) + QString::asprintf(" %02d:%02d", t.hour, t.minute);
        break;
    }
    }
    return finish(s, pp, trimmel);
}

std::optional<QString> cutils::ToString(const QDate &p, bool pp, bool nulltostring, bool trimmel) {
    if (!p.isValid())
        return ToString(Cell(), pp, nulltostring, trimmel);
    return finish(dateText(p.year(), p.month(), p.day()), pp, trimmel);
}

bool cutils::AzElsoVerzioszamKisebb(const QString &p1, const QString &p2) {
    // Empty parts are kept by split, so "1..3" still has three parts and its middle one counts as
    // 0.
    const QStringList a = p1.split(QLatin1Char('.'));
    const QStringList b = p2.split(QLatin1Char('.'));
    if (a.size() != 3 || b.size() != 3) {
        ui::message(QStringLiteral("A verzio szam nem osszehasonlithato!"), ui::Icon::Exclamation,
                    ui::Buttons::Ok, QString());
        return false;
    }
    // The first part that differs decides; equal versions are not smaller.
    for (int i = 0; i < 3; ++i) {
        // As numbers, "1.9.5" is older than "1.10.0", which a text comparison would reverse.
        // Reading stops at the first non-digit, so "5b" counts as 5.
        const std::int64_t x = leadingWhole(a.at(i), false);
        const std::int64_t y = leadingWhole(b.at(i), false);
        if (x != y)
            return x < y;
    }
    return false;
}

Cell cutils::readregistrystring(const QString &pathkey) {
    registry::Result r = registry::read(pathkey);
    if (r.status == registry::Status::Found)
        return r.value;
    throw AppError(errnum::kClientError, r.detail.toStdString(), pathkey.toStdString());
}

bool cutils::writeregistrystring(const QString &pathkey, const QString &strvalue) {
    return registry::writeString(pathkey, strvalue);
}

bool cutils::ValidFileName(const QString &tcfilename) {
    // Unchanged by the conversion means no folder or drive separator either, so the whole
    // text is the file name.
    if (tcfilename.isEmpty() || ConvertFileNameToValid(tcfilename) != tcfilename)
        return false;
    const qsizetype dot = tcfilename.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is cut off, and upper case makes the check ignore case, so "con.txt"
    // is refused like "CON".
    const QString stem = (dot < 0 ? tcfilename : tcfilename.left(dot)).toUpper();
    static const QStringList reserved = {
        QStringLiteral("AUX"),  QStringLiteral("COM1"), QStringLiteral("COM2"),
        QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("CON"),
        QStringLiteral("LPT1"), QStringLiteral("PRN")};
    return !reserved.contains(stem);
}

QString cutils::ConvertFileNameToValid(const QString &accna) {
    QString s = accna;
    // One character replaces one, so "a:b?.txt" becomes "a.b..txt". ValidFileName compares the
    // result with its input, so a character added to this set is refused there as well.
    for (QChar &c : s)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('.');
    return s;
}

QString cutils::GetFullPath(const QString &tcname) {
    if (tcname.isEmpty())
        return QString();
    // Separators are converted last because QDir works with forward slashes. "." and ".." are
    // resolved in the text alone, so the file need not exist.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(tcname)));
}

qint64 cutils::FileSize(const QString &sfile) {
    const QFileInfo fi(sfile);
    const QString pattern = fi.fileName();
    if (pattern.isEmpty())
        return -1;
    // Listing the folder is what makes wildcards work. Hidden and system files count, but folders
    // do not, so a folder's name gives -1.
    const QFileInfoList files =
        QDir(fi.path()).entryInfoList(QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::System,
                                      QDir::Name);
    return files.isEmpty() ? -1 : files.first().size();
}

QString cutils::dectobasx(qint64 ntempnum, int nnewbase) {
    if (ntempnum < 0 || nnewbase < 2 || nnewbase > 36)
        return QString();
    return QString::number(ntempnum, nnewbase).toUpper();
}

bool cutils::Munkanap(const QDate &wdate) {
    if (!wdate.isValid())
        return false;
    // The lists come before the weekday rule because they overrule it: Saturday 24 March 2012 is
    // worked, Thursday 15 March is not. Other years go by the weekday alone.
    if (wdate.year() == 2012) {
        if (listed(kWorkedSaturdays2012, wdate))
            return true;
        if (listed(kDaysOff2012, wdate))
            return false;
    }
    return wdate.dayOfWeek() <= 5;
}

QDate cutils::ElozoMunkanap(const QDate &datum) { return nearestWorkingDay(datum, -1); }

QDate cutils::KovetkezoMunkanap(const QDate &datum) { return nearestWorkingDay(datum, 1); }

QString cutils::MakeWord(int n) {
    static const std::array<const char16_t *, 10> ones = {
        u"", u"egy", u"kettő", u"három", u"négy", u"öt", u"hat", u"hét", u"nyolc", u"kilenc"};
    // Entries 0 to 2 are placeholders, since numbers below 30 return earlier: 10 and 20 change
    // form before a unit, as in "tíz" and "tizenegy", "húsz" and "huszonegy".
    static const std::array<const char16_t *, 10> tens = {
        u"", u"", u"", u"harminc", u"negyven", u"ötven", u"hatvan", u"hetven", u"nyolcvan",
        u"kilencven"};
    if (n < 0 || n > 99)
        return QString();
    if (n < 10)
        return QString::fromUtf16(ones[n]);
    if (n == 10)
        return QStringLiteral("tíz");
    if (n < 20)
        return QStringLiteral("tizen") + QString::fromUtf16(ones[n - 10]);
    if (n == 20)
        return QStringLiteral("húsz");
    if (n < 30)
        return QStringLiteral("huszon") + QString::fromUtf16(ones[n - 20]);
    return QString::fromUtf16(tens[n / 10]) + QString::fromUtf16(ones[n % 10]);
}

// NaN is sorted out first because it would pass the size comparison and reach the integer cast.
// The size check also catches infinity and keeps the whole part within 12 digits. Fractions are
// cut, so -2.7 gives "mínusz kettő".
QString cutils::Num2Word(double pninputnumber) {
    if (std::isnan(pninputnumber))
        return QString();
    const double magnitude = std::fabs(pninputnumber);
    if (magnitude >= 1e12) {
        ui::port().showWait(QStringLiteral("Túl nagy a kiírandó szám!"));
        return QString();
    }
    const auto whole = static_cast<qint64>(std::floor(magnitude));
    // Padding puts four groups of three digits at fixed places: 1234567 becomes "000001234567",
    // read as 0, 1, 234 and 567, and ends as "egymilliókettőszázharmincnégyezer-ötszázhatvanhét".
    const QString digits = QStringLiteral("%1").arg(whole, 12, 10, QLatin1Char('0'));
    static const std::array<const char16_t *, 4> groupNames = {u"billió", u"millió", u"ezer-",
                                                               u""};
    QString words;
    for (int g = 0; g < 4; ++g) {
        const int group = digits.mid(g * 3, 3).toInt();
        if (group == 0)
            continue;
        if (group >= 100)
            words += MakeWord(group / 100) + QStringLiteral("száz");
        words += MakeWord(group % 100) + QString::fromUtf16(groupNames[g]);
    }
    // The hyphen after the thousands joins a following group. When none follows, as for 2000, it
    // is removed and "kettőezer" remains.
    if (words.endsWith(QLatin1Char('-')))
        words.chop(1);
    if (words.isEmpty())
        words = QStringLiteral("nulla ");
    if (pninputnumber < 0)
        words.prepend(QStringLiteral("mínusz "));
    return words;
}

Cell cutils::ToDate(const Cell &p) {
    switch (p.type()) {
    // A time in the text must be valid but is then dropped, so "2024.01.05 10:30" gives the day
    // alone.
    case CellType::Text: {
        const auto d = readRunDateTime(QString::fromStdString(p.text()), false);
        return d ? Cell(*d) : Cell();
    }
    case CellType::DateTime: return Cell(dayOf(p.dateTime()));
    default: return p;
    }
}

Cell cutils::ToDateTime(const Cell &p) {
    if (p.type() != CellType::Text)
        return p;
    const auto t = readRunDateTime(QString::fromStdString(p.text()), true);
    return t ? Cell(*t) : Cell();
}

Cell cutils::ToInt(const Cell &p) {
    switch (p.type()) {
    // The decimal comma ends the reading, so "12,50" gives 12 without rounding.
    case CellType::Text: return Cell(leadingWhole(QString::fromStdString(p.text()), true));
    case CellType::DateTime: return Cell(dayOf(p.dateTime()));
    default: return p;
    }
}

QString cutils::SafeString(const QString &s) {
    QString out;
    out.reserve(s.size());
    // Removed control characters leave no blank behind, so two words separated only by a tab are
    // joined.
    for (const QChar c : s) {
        if (c == QLatin1Char('\''))
            out += QLatin1Char('`');
        else if (c.unicode() < 1 || c.unicode() > 31)
            out += c;
    }
    return out;
}

QString cutils::ReplaceSpaces(const QString &s) {
    QString out = s;
    return out.replace(QLatin1Char(' '), QLatin1Char('+'));
}

QString cutils::RemoveDupSpaces(const QString &src) {
    // With the ends trimmed first, a blank is kept only when the last character put out is not
    // one. A tab between blanks breaks the run, so both blanks stay.
    const QString t = trimBlanks(src);
    QString out;
    out.reserve(t.size());
    for (const QChar c : t)
        if (c != QLatin1Char(' ') || !out.endsWith(QLatin1Char(' ')))
            out += c;
    return out;
}

QString cutils::ToASCII(const QString &s) {
    // The two texts are matched by position, so a letter added to one needs its counterpart at the
    // same index in the other.
    static const QString accented = QStringLiteral("áéíóöőúüűÁÉÍÓÖŐÚÜŰ");
    static const QString plain = QStringLiteral("aeiooouuuAEIOOOUUU");
    QString out = s;
    for (QChar &c : out) {
        const qsizetype i = accented.indexOf(c);
        if (i >= 0)
            c = plain.at(i);
    }
    return out;
}

} // namespace tez
