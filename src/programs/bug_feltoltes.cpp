/*
 * Sends the pending rows of the local error log to the server one by one. Each row's texts are
 * cleaned and cut into a key, the server rows with that key are counted, and the count decides
 * between an insert and an update. The row is marked only after its statement has run, so the loop
 * can stop at any point and resume from the unmarked rows. A failed statement shows its own
 * messages; other exceptions end in the outer handler, and both ways lead to closing the log.
 */
#include "programs/bug_feltoltes.h"

#include "classes/catables.h"
#include "classes/globals.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"
#include "programs/localdb.h"
#include "programs/login_script.h"

#include <exception>

namespace tez {

namespace {

const char *const kCount = "select count(*) from bug where megjegyzes = ?";
// The placeholders carry no names, so the addParameter calls must follow this column order.
const char *const kInsert =
    "insert into bug (datum, muvelet, megjegyzes, szamlalo, alkalmazott, verzio, gepnev) "
    "values (?, ?, ?, ?, ?, ?, ?)";
// Adds to the counter instead of replacing it: a server value of 5 and a local 3 give 8. The key
// comes last here, unlike in the insert.
const char *const kUpdate =
    "update bug set datum = ?, szamlalo = szamlalo + ?, alkalmazott = ?, verzio = ?, "
    "gepnev = ? where megjegyzes = ?";
// For a local row whose date cannot be read: the server's rows keep theirs.
const char *const kUpdateKeepingDate =
    "update bug set szamlalo = szamlalo + ?, alkalmazott = ?, verzio = ?, "
    "gepnev = ? where megjegyzes = ?";

using ado::ParamType;

void addText(ado::Command &c, const char *name, int width, const QString &v) {
    c.addParameter(name, ParamType::VarChar, width, Cell(v.toStdString()));
}

} // namespace

// Width is counted in UTF-16 units. With width 254 and a surrogate pair at positions 253 and 254,
// the unit at 253 is a high surrogate, so 253 units are kept.
QString cutToWidth(const QString &text, int width) {
    if (text.size() <= width)
        return text;
    int n = width;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

namespace {

// catables.execute_scalar_sql_command, which tells its own failure.
std::optional<qint64> managerCount(const QString &sql, const std::vector<Cell> &params) {
    catables *m = globals().catables.get();
    // Looked up at each call; the exception reaches the outer handler of bug_feltoltes and ends
    // the upload.
    if (!m)
        throw AppError(errnum::kOther, "The tool database's manager is missing");
    return m->execute_scalar_sql_command(sql, params.at(0)).toInt64();
}

} // namespace

void bug_feltoltes(LocalDb &log, const QString &workstation, const BugCounter &counter) {
    // An empty std::function tests false, which selects the manager's query.
    const BugCounter count = counter ? counter : BugCounter(managerCount);
    const QString gepnev = cutToWidth(machineNameOf(workstation), BugColumnWidths::gepnev);
    try {
        log.open();
        ado::Connection &conn = *globals().poconn;
        for (const BugRow &row : log.pendingBugs()) {
            // Apostrophes never reach the server; the local row keeps the change.
            QString muvelet = row.muvelet;
            QString megjegyzes = row.megjegyzes;
            // Removed before trimming and cutting, so apostrophes use up no width: 256 characters
            // with two apostrophes still fit whole into 254.
            muvelet.remove(QLatin1Char('\''));
            megjegyzes.remove(QLatin1Char('\''));
            if (muvelet != row.muvelet || megjegyzes != row.megjegyzes)
                log.setBugTexts(row.id, muvelet, megjegyzes);

            // The count, the insert and the update's where clause share this one value; a
            // difference between them would make a known message look new.
            const QString key = cutToWidth(megjegyzes.trimmed(), BugColumnWidths::megjegyzes);
            const QString op = cutToWidth(muvelet.trimmed(), BugColumnWidths::muvelet);
            const QString verzio = cutToWidth(row.verzio.trimmed(), BugColumnWidths::verzio);

            // Counted afresh for each row, since an earlier row may have created the key: two
            // local rows with one key and counters 2 and 3 insert 2, then update it to 5.
            const std::optional<qint64> n =
                count(QString::fromLatin1(kCount), {Cell(key.toStdString())});
            if (!n)
                break;  // the count routine has told why

            ado::Command c(conn);
            if (*n == 0) {
                c.setText(kInsert);
                // An unreadable local date goes up empty; the count still adds up.
                c.addParameter("@datum", ParamType::Date, 0, row.datum ? Cell(*row.datum) : Cell());
                addText(c, "@muvelet", BugColumnWidths::muvelet, op);
                addText(c, "@megjegyzes", BugColumnWidths::megjegyzes, key);
                c.addParameter("@szamlalo", ParamType::Integer, 0, Cell(std::int32_t(row.szamlalo)));
                c.addParameter("@alkalmazott", ParamType::Integer, 0,
                               Cell(std::int32_t(row.alkalmazot)));
                addText(c, "@verzio", BugColumnWidths::verzio, verzio);
                addText(c, "@gepnev", BugColumnWidths::gepnev, gepnev);
            } else {
                // The text and the parameter list must change together: six placeholders with a
                // date, five without.
                c.setText(row.datum ? kUpdate : kUpdateKeepingDate);
                if (row.datum)
                    c.addParameter("@datum", ParamType::Date, 0, Cell(*row.datum));
                c.addParameter("@szamlalo", ParamType::Integer, 0, Cell(std::int32_t(row.szamlalo)));
                c.addParameter("@alkalmazott", ParamType::Integer, 0,
                               Cell(std::int32_t(row.alkalmazot)));
                addText(c, "@verzio", BugColumnWidths::verzio, verzio);
                addText(c, "@gepnev", BugColumnWidths::gepnev, gepnev);
                addText(c, "@megjegyzes", BugColumnWidths::megjegyzes, key);
            }
            // Caught here rather than outside because the second message shows the statement text,
            // which the outer handler cannot reach.
            try {
                c.execute();
            } catch (const std::exception &e) {
                ui::message(QString::fromUtf8(e.what()), ui::Icon::None, ui::Buttons::Ok, QString());
                ui::message(QString::fromStdString(c.text()), ui::Icon::Information,
                            ui::Buttons::Ok, QStringLiteral("HIBA"));
                break;
            }
            log.markBugUploaded(row.id);
        }
    } catch (const std::exception &e) {
        ui::message(QString::fromUtf8(e.what()), ui::Icon::Exclamation, ui::Buttons::Ok, QString());
    }
    log.close();
}

} // namespace tez
