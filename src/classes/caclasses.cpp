#include "classes/caclasses.h"

#include "classes/catables.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/error.h"
#include "platform/cursor/compare.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"
#include "platform/value/errnums.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

namespace tez {

namespace {

// The commit statements that differ between the servers, in one place. Every name in them is
// the catalogue's; every value is a "?" parameter. `where` is a row condition built by
// RowCondition below.
struct CommitDialect {
    ado::DialectKind kind;

    // Changes at most one row that satisfies `where`.
    std::string updateOne(const std::string &table, const std::string &set,
                          const std::string &where) const {
        return shapes().updateOne(table, set, where);
    }
    // Removes at most one row that satisfies `where`.
    std::string deleteOne(const std::string &table, const std::string &where) const {
        return shapes().deleteOne(table, where);
    }
    const ado::Dialect &shapes() const {
        return kind == ado::DialectKind::SqlServer ? ado::Dialect::sqlServer()
                                                   : ado::Dialect::sqlite();
    }
    // A column equal to a bound value.
    std::string equals(const ColumnDesc &d) const { return TableClass::equalsBound(kind, d); }
    // Whether the program checks V(n) widths itself (the server does on SQL Server).
    bool checksWidths() const { return kind == ado::DialectKind::Sqlite; }
    // Whether the table's own definition lets its key name one row at most: a primary key
    // or a unique index (not a filtered one) on the key column alone. The values: the
    // table's name and the key's, in the order of the markers. Gives a number above 0 when
    // the key is unique.
    std::string uniqueKeyQuery() const {
        if (kind == ado::DialectKind::SqlServer)
            return "SELECT COUNT(*) FROM sys.indexes i WHERE i.object_id = OBJECT_ID(?) AND "
                   "i.is_unique = 1 AND i.has_filter = 0 AND (SELECT COUNT(*) FROM "
                   "sys.index_columns n WHERE n.object_id = i.object_id AND n.index_id = "
                   "i.index_id AND n.key_ordinal > 0) = 1 AND EXISTS (SELECT 1 FROM "
                   "sys.index_columns n JOIN sys.columns c ON c.object_id = n.object_id AND "
                   "c.column_id = n.column_id WHERE n.object_id = i.object_id AND n.index_id = "
                   "i.index_id AND n.key_ordinal > 0 AND c.name = ?)";
        return "SELECT ((SELECT COUNT(*) FROM pragma_table_info(?) WHERE pk > 0) = 1 AND "
               "EXISTS (SELECT 1 FROM pragma_table_info(?) WHERE pk = 1 AND name = ? COLLATE "
               "NOCASE)) OR EXISTS (SELECT 1 FROM pragma_index_list(?) l WHERE l.\"unique\" = 1 "
               "AND l.partial = 0 AND (SELECT COUNT(*) FROM pragma_index_info(l.name)) = 1 AND "
               "(SELECT name FROM pragma_index_info(l.name)) = ? COLLATE NOCASE)";
    }
    std::vector<Cell> uniqueKeyValues(const std::string &table, const std::string &key) const {
        if (kind == ado::DialectKind::SqlServer) return {Cell(table), Cell(key)};
        return {Cell(table), Cell(table), Cell(key), Cell(table), Cell(key)};
    }
    // SQL Server: the insert of a table that supplies its key, as one batch answering the
    // rows written ("n") and the identity it created ("id"); scope_identity() is the
    // batch's own, whatever triggers or other writers insert meanwhile. SQLite asks
    // last_insert_rowid() of the same connection after the insert instead (its ODBC driver
    // runs one statement per command).
    std::string insertAnsweringKey(const std::string &insertSql) const {
        return "set nocount on;" + insertSql + "; select @@ROWCOUNT as n, scope_identity() as id;";
    }
};

CommitDialect commitDialectOf(const ado::Connection &conn) {
    return CommitDialect{conn.dialect().kind()};
}

// A row condition with its parameter values: "a = ? AND b IS NULL". Its shape, one letter a
// column ('n' loaded null, 'v' a bound value), is all its text depends on beside the
// columns: a commit of many rows composes the text once per shape (`withText` off).
struct RowCondition {
    std::string text;
    std::string shape;
    std::vector<Cell> values;
    bool withText = true;

    void add(const CommitDialect &d, const ColumnDesc &col, Cell original) {
        const bool null = original.isNull();
        shape += null ? 'n' : 'v';
        if (!null) values.push_back(std::move(original));
        if (!withText) return;
        if (!text.empty()) text += " AND ";
        text += null ? col.name + " IS NULL" : d.equals(col);
    }
};

[[noreturn]] void refuse(const QString &message) {
    throw ado::Error(ado::Error::Kind::General, message.toStdString());
}

// Where the row that a record was loaded from is in the table: by its loaded key alone when
// that key names one row by the table's definition and one among the loaded rows; else by
// the key with every other loaded value, so that only the row loaded can match (never
// another row that took or kept the key, as when the game replaced an account's mount).
struct Location {
    RowCondition where;
    bool byKey = false;
};

Location locateRow(const CommitDialect &d, const std::vector<ColumnDesc> &cols,
                   const std::vector<int> &matched, const cursor::Cursor &c, int record,
                   bool keyAlone, bool withText = true, const Cell *key = nullptr) {
    Location at;
    at.byKey = keyAlone;
    at.where.withText = withText;
    at.where.add(d, cols[0], key ? *key : c.original(record, 0));
    if (!keyAlone)
        for (int col : matched)
            at.where.add(d, cols[static_cast<std::size_t>(col)], c.original(record, col));
    return at;
}

[[noreturn]] void refuseGone(const Location &at, const char *table) {
    if (at.byKey)
        refuse(QStringLiteral("A sor már nincs meg a(z) %1 táblában: időközben törölték "
                              "vagy megváltoztatták a kulcsát.")
                   .arg(QString::fromUtf8(table)));
    refuse(QStringLiteral("A sor már nincs meg a(z) %1 táblában azokkal az értékekkel, "
                          "amelyekkel betöltődött: időközben megváltoztatták vagy törölték.")
               .arg(QString::fromUtf8(table)));
}

// Refuses unless the located row is in the table now. `countSql`: "SELECT COUNT(*) FROM t
// WHERE " and the location's row condition.
void requireRow(ado::Connection &conn, const std::string &countSql, const Location &at,
                const char *table) {
    ado::Command count(conn, countSql);
    count.bindAll(at.where.values);
    if (count.scalar().toInt64().value_or(0) < 1) refuseGone(at, table);
}

// Streams the result of a load into a cursor: the first result set only, its columns taken
// from the cursor (the schema), not from the result.
class LoadSink final : public ado::ResultSink {
public:
    // `open` gives the cursor when the first result set begins (and begins its load).
    explicit LoadSink(std::function<cursor::Cursor &()> open) : open_(std::move(open)) {}

    void columns(const std::vector<ColumnDesc> &cols) override {
        if (sets_++ > 0) return;
        cursor_ = &open_();
        if (static_cast<int>(cols.size()) != cursor_->columnCount())
            throw ado::Error(ado::Error::Kind::General,
                             "The result has " + std::to_string(cols.size()) +
                                 " columns where the table has " +
                                 std::to_string(cursor_->columnCount()));
    }
    void row(std::span<Cell> cells) override {
        if (sets_ == 1 && cursor_) cursor_->loadRow(cells.data());
    }
    // The rows go from the driver straight into the cursor's columns.
    ValueSink *values() override { return sets_ == 1 && cursor_ ? &cursor_->loader() : nullptr; }
    void end() override {
        if (sets_ == 1 && cursor_) cursor_->endLoad();
    }
    cursor::Cursor *cursor() const { return cursor_; }

private:
    std::function<cursor::Cursor &()> open_;
    cursor::Cursor *cursor_ = nullptr;
    int sets_ = 0;
};

QString siteOf(const catalog::TableInfo &t, const char *method) {
    return (QStringLiteral("CA") + QString::fromUtf8(t.name) + QLatin1Char('.') +
            QLatin1String(method))
        .toUpper();
}

} // namespace

// ---- TextArg -----------------------------------------------------------------------------------

TextArg::TextArg(const Cell &c) {
    if (c.type() == CellType::Text) text_ = QString::fromStdString(c.text());
}

// ---- The plan of the written columns -------------------------------------------------------------

struct TableClass::Plan {
    std::vector<int> written;   // cursor columns a commit sends, catalogue order
    std::vector<int> matched;   // columns that locate a row beside the key
    std::vector<int> unwritten; // cursor columns no commit writes (the table supplies them)
    std::string insertSql;
    std::string countWhere;     // "SELECT COUNT(*) FROM t WHERE " (+ a row condition)
    bool keySupplied = false;   // the key is a column no commit writes: the table gives it

    // The text of a commit statement by its shape (the server, the statement, the columns
    // it sets, its row condition's shape), composed by `make` the first time: the rows of
    // a commit mostly share a few shapes. Kept small: a table seldom sees many.
    template <class Make> const std::string &text(const std::string &shape, Make &&make) {
        if (const auto it = texts.find(shape); it != texts.end()) return it->second;
        if (texts.size() >= 256) texts.clear();
        return texts.emplace(shape, make()).first->second;
    }
    std::unordered_map<std::string, std::string> texts;
};

// ---- The loaded keys of a commit --------------------------------------------------------------

// How many loaded records (those not appended since, a pending deletion included) hold each
// of the keys that a commit's changed and deleted rows were loaded with, counted up to 2:
// the count that decides whether the key alone locates a row. One pass over the cursor per
// commit, so that a commit of N rows costs in proportion to N, where asking the cursor per
// row walks every pending row each time.
class TableClass::LoadedKeys {
public:
    // The keys are gathered at once, counted when first asked (only a key unique by the
    // table's definition needs a count). The cursor does not change meanwhile: a commit only
    // reads it until every row is written.
    LoadedKeys(const cursor::Cursor &c, const std::vector<int> &records) : cursor_(c) {
        for (int r : records) {
            const cursor::RowState s = c.rowState(r);
            if (s != cursor::RowState::Changed && s != cursor::RowState::Deleted) continue;
            keys_.push_back(c.original(r, 0));
            askers_.push_back(r);
        }
        inOrder_ = std::is_sorted(askers_.begin(), askers_.end());
    }

    // The key a changed or deleted record was loaded with (cursor::Cursor::original), taken
    // from those gathered when the records are asked for in order, as a commit writes them.
    Cell loadedKey(int record) const { return gathered(record, nextAsked_); }

    int count(const Cell &key) const {
        if (!counted_) countAll();
        if (wholes_) {
            const std::optional<std::int64_t> whole = wholeOf(key);
            if (!whole) return 0;
            const int *n = ints_.find(*whole);
            return n ? *n : 0;
        }
        const auto it = counts_.find(key);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    // A value that equals numbers (cursor::cellEquals) as its whole number; nothing for any
    // other value (null, text, date-time, a fraction), which equals no whole number.
    static std::optional<std::int64_t> wholeOf(const Cell &v) {
        switch (v.type()) {
        case CellType::Null:
        case CellType::Text:
        case CellType::DateTime: return std::nullopt;
        default: return v.toInt64();
        }
    }

    void countAll() const {
        counted_ = true;
        const cursor::Cursor &c = cursor_;
        // A whole-number key column whose keys asked for are all whole numbers is counted by
        // its numbers, the loaded rows read typed: equal numbers are equal cells there.
        const CellType type = c.columns()[0].type;
        wholes_ = type == CellType::Int32 || type == CellType::Int64;
        const std::vector<Cell> &keys = keys_;
        for (const Cell &k : keys)
            if (!wholeOf(k)) wholes_ = false;
        if (keys.empty()) {
            wholes_ = false;
            return;
        }
        std::size_t next = 0;  // the walk below meets the records in order
        // The numbers asked for, as bits of a filter sixteen times their count: most loaded
        // rows hold none of them and are passed over without a look into the map.
        std::vector<std::uint64_t> filter;
        unsigned log2Bits = 6;
        while ((std::size_t{1} << log2Bits) < keys.size() * 16) ++log2Bits;
        auto bit = [&](std::int64_t v) {
            return static_cast<std::uint64_t>(v) * 0x9e3779b97f4a7c15ull >> (64 - log2Bits);
        };
        if (wholes_) {
            ints_.reserve(keys.size());
            filter.assign((std::size_t{1} << log2Bits) / 64, 0);
            for (const Cell &k : keys) {
                const std::int64_t v = *wholeOf(k);
                ints_.add(v);
                const std::uint64_t b = bit(v);
                filter[b >> 6] |= std::uint64_t{1} << (b & 63);
            }
        } else {
            for (const Cell &k : keys) counts_.emplace(k, 0);
        }
        for (int r = 0, n = c.recordCount(); r < n; ++r) {
            const cursor::RowState s = c.rowState(r);
            if (s == cursor::RowState::New || s == cursor::RowState::Gone) continue;
            if (wholes_) {
                std::optional<std::int64_t> whole;
                if (s == cursor::RowState::Clean) {
                    if (!c.isNull(r, 0)) whole = c.intValue(r, 0);
                } else {
                    whole = wholeOf(gathered(r, next));
                }
                if (!whole) continue;
                const std::uint64_t b = bit(*whole);
                if (!(filter[b >> 6] >> (b & 63) & 1)) continue;
                if (int *n = ints_.find(*whole); n && *n < 2) ++*n;
                continue;
            }
            const auto it = counts_.find(c.original(r, 0));
            if (it != counts_.end() && it->second < 2) ++it->second;
        }
    }

    // A record's loaded key: the one gathered when the records came in order and `next`,
    // moving only forward, reaches it; else the cursor's.
    Cell gathered(int record, std::size_t &next) const {
        if (inOrder_) {
            while (next < askers_.size() && askers_[next] < record) ++next;
            if (next < askers_.size() && askers_[next] == record) return keys_[next];
        }
        return cursor_.original(record, 0);
    }

    // Equal by the cursor's own rule (cursor::cellEquals), so hashed alike: whole numbers
    // across their widths, texts without their trailing blanks.
    struct Hash {
        std::size_t operator()(const Cell &v) const {
            switch (v.type()) {
            case CellType::Null: return 0x9e3779b9u;
            case CellType::Text: return std::hash<std::string_view>()(cursor::trimTrailing(v.text()));
            case CellType::DateTime: return std::hash<std::int64_t>()(v.dateTime().ms);
            case CellType::Double:
                if (const auto whole = v.toInt64()) return std::hash<std::int64_t>()(*whole);
                return std::hash<double>()(v.dbl());
            default: return std::hash<std::int64_t>()(*v.toInt64());
            }
        }
    };
    struct Equal {
        bool operator()(const Cell &a, const Cell &b) const { return cursor::cellEquals(a, b); }
    };
    const cursor::Cursor &cursor_;
    std::vector<Cell> keys_;  // the loaded keys of the changed and deleted records
    std::vector<int> askers_; // those records
    bool inOrder_ = false;    // askers_ ascending
    mutable std::size_t nextAsked_ = 0;
    mutable bool counted_ = false;
    mutable bool wholes_ = false;  // counted in ints_
    // Numbers and their counts, open addressing: one look per row where a node map takes a
    // few scattered ones.
    class Numbers {
    public:
        void reserve(std::size_t n) {
            log2_ = 4;
            while ((std::size_t{1} << log2_) < n * 2) ++log2_;
            keys_.assign(std::size_t{1} << log2_, 0);
            counts_.assign(keys_.size(), -1);
        }
        void add(std::int64_t v) {
            std::size_t i = slot(v);
            while (counts_[i] >= 0 && keys_[i] != v) i = (i + 1) & (keys_.size() - 1);
            keys_[i] = v;
            counts_[i] = 0;
        }
        int *find(std::int64_t v) {
            for (std::size_t i = slot(v);; i = (i + 1) & (keys_.size() - 1)) {
                if (counts_[i] < 0) return nullptr;
                if (keys_[i] == v) return &counts_[i];
            }
        }

    private:
        std::size_t slot(std::int64_t v) const {
            return static_cast<std::size_t>(static_cast<std::uint64_t>(v) * 0x9e3779b97f4a7c15ull >>
                                            (64 - log2_));
        }
        unsigned log2_ = 4;
        std::vector<std::int64_t> keys_;
        std::vector<int> counts_;  // -1: an empty slot
    };
    mutable Numbers ints_;
    mutable std::unordered_map<Cell, int, Hash, Equal> counts_;
};

// ---- TableClass --------------------------------------------------------------------------------

TableClass::TableClass(const catalog::TableInfo &table, ado::Connection &conn,
                       cursor::Registry &cursors)
    : table_(table), conn_(conn), cursors_(cursors) {}

TableClass::~TableClass() {
    if (cursor::Cursor *c = cursor_.data()) {
        c->setLeaveRowHandler({});
        c->setCloseHandler({});
    }
}

QString TableClass::className() const { return QString::fromStdString(table_.className()); }
QString TableClass::cursorName() const { return QString::fromStdString(table_.cursorName()); }

bool TableClass::isClause(const QString &clause) {
    for (const QChar ch : clause)
        if (ch != QLatin1Char(' ') && ch != QLatin1Char('\t') && ch != QLatin1Char('\r') &&
            ch != QLatin1Char('\n'))
            return true;
    return false;
}

QString TableClass::composeStatement(const QString &selectList, const QString &top,
                                     const QString &where) {
    QString s = QStringLiteral("SELECT ");
    if (isClause(top)) s += top + QLatin1Char(' ');
    s += selectList;
    if (isClause(where)) s += QLatin1Char(' ') + where;
    return s;
}

std::string TableClass::equalsBound(ado::DialectKind kind, const ColumnDesc &d) {
    // SQLite keeps date-times as texts, perhaps with and perhaps without their milliseconds:
    // both sides are brought to one form. SQL Server compares no long text (the old text and
    // ntext types) with "=": both sides as nvarchar(max), as a long parameter may be sent as
    // ntext too.
    if (kind == ado::DialectKind::Sqlite && d.type == CellType::DateTime)
        return "strftime('%Y-%m-%d %H:%M:%f', " + d.name + ") = strftime('%Y-%m-%d %H:%M:%f', ?)";
    if (kind == ado::DialectKind::SqlServer && d.isMemo())
        return "CAST(" + d.name + " AS nvarchar(max)) = CAST(? AS nvarchar(max))";
    return d.name + " = ?";
}

QString TableClass::statement() const { return composeStatement(selectList_, top_, where_); }

cursor::Cursor *TableClass::cursor() const { return cursor_.data(); }

bool TableClass::init(const TextArg &pwhere, const TextArg &ptop) {
    where_ = pwhere.text();
    whereParams_.clear();
    return setUp(ptop);
}

bool TableClass::init(const condition::Node &where, const TextArg &ptop) {
    condition::Clause clause = condition::write(where, conn_.dialect().kind());
    where_ = QString::fromStdString(clause.text);
    whereParams_ = std::move(clause.params);
    return setUp(ptop);
}

bool TableClass::setUp(const TextArg &ptop) {
    top_ = ptop.text();

    const std::vector<ColumnDesc> &cols = table_.columns();
    QStringList names, schema, written;
    auto plan = std::make_unique<Plan>();
    std::string insertCols, insertMarks;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const ColumnDesc &c = cols[i];
        const QString name = QString::fromStdString(c.name);
        names << name;
        QString letter;
        switch (c.letter) {
        case 'V': letter = QStringLiteral("V(%1)").arg(c.width); break;
        case 'N': letter = QStringLiteral("N(%1,%2)").arg(c.width).arg(c.scale); break;
        default: letter = QString(QLatin1Char(c.letter)); break;
        }
        schema << name + QLatin1Char(' ') + letter;
        if (table_.isWritten(c.name)) {
            written << name;
            plan->written.push_back(static_cast<int>(i));
            if (!insertCols.empty()) {
                insertCols += ", ";
                insertMarks += ", ";
            }
            insertCols += c.name;
            insertMarks += "?";
        } else {
            plan->unwritten.push_back(static_cast<int>(i));
            if (i == 0) plan->keySupplied = true;
        }
        if (i > 0) plan->matched.push_back(static_cast<int>(i));
    }
    const std::string tableName = table_.name;
    plan->insertSql = insertCols.empty()
                          ? "INSERT INTO " + tableName + " DEFAULT VALUES"
                          : "INSERT INTO " + tableName + " (" + insertCols + ") VALUES (" +
                                insertMarks + ")";
    plan->countWhere = "SELECT COUNT(*) FROM " + tableName + " WHERE ";
    plan_ = std::move(plan);

    selectList_ = names.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                  QString::fromUtf8(table_.name);
    schema_ = schema.join(QStringLiteral(", "));
    writtenList_ = written.join(QStringLiteral(", "));

    guard(siteOf(table_, "init"), [this] { fill(); });
    return cursor() != nullptr;
}

void TableClass::load(ado::ResultSink &sink) {
    ado::Command cmd(conn_, statement().toStdString());
    cmd.setSingleQuery(true);
    cmd.bindAll(whereParams_);
    cmd.execute(sink);
}

void TableClass::fill() {
    const std::string name = table_.cursorName();
    LoadSink sink([&]() -> cursor::Cursor & {
        cursor::Cursor &c = cursors_.open(name, table_.columns());
        c.beginLoad();
        return c;
    });
    try {
        load(sink);
        if (!sink.cursor()) {
            // A statement without a result set: the table's columns, no rows.
            cursor::Cursor &c = cursors_.open(name, table_.columns());
            attach(c);
            return;
        }
    } catch (...) {
        // No half-loaded cursor stays behind under the table's name.
        if (cursor::Cursor *c = sink.cursor()) {
            if (c->loading()) c->endLoad();
            cursors_.close(name);
        }
        throw;
    }
    attach(*sink.cursor());
}

void TableClass::attach(cursor::Cursor &c) {
    cursor_ = &c;
    c.setLeaveRowHandler([this](cursor::Cursor &cur, int record) { onLeaveRow(cur, record); });
    c.setCloseHandler([this](cursor::Cursor &cur) { onClose(cur); });
}

bool TableClass::reread() {
    cursor::Cursor *c = cursor();
    if (!c) return false;
    if (c->hasPending()) onClose(*c);  // the rows still pending are written, not dropped
    return guard(siteOf(table_, "reread"), [this, c] {
        LoadSink sink([c]() -> cursor::Cursor & {
            c->beginLoad(static_cast<std::size_t>(c->recordCount()));
            return *c;
        });
        try {
            load(sink);
        } catch (...) {
            if (c->loading()) c->endLoad();
            throw;
        }
        if (c->loading()) c->endLoad();
    });
}

void TableClass::writeRecord(cursor::Cursor &c, int record, const LoadedKeys *keys) {
    const CommitDialect dialect = commitDialectOf(conn_);
    const std::vector<ColumnDesc> &cols = table_.columns();
    const cursor::RowState state = c.rowState(record);

    // A column's value to send, its width checked where the server does not check it.
    auto checked = [&](int col) {
        Cell v = c.value(record, col);
        const ColumnDesc &d = cols[static_cast<std::size_t>(col)];
        if (dialect.checksWidths() && d.letter == 'V' && v.type() == CellType::Text &&
            utf8Length(v.text()) > static_cast<std::size_t>(d.width))
            refuse(QStringLiteral("A(z) %1 mező legfeljebb %2 karaktert fogad el, a "
                                  "megadott érték %3 karakter hosszú (%4 tábla).")
                       .arg(QString::fromStdString(d.name))
                       .arg(d.width)
                       .arg(utf8Length(v.text()))
                       .arg(QString::fromUtf8(table_.name)));
        return v;
    };
    auto valuesOf = [&](const std::vector<int> &columns) {
        std::vector<Cell> values;
        values.reserve(columns.size());
        for (int col : columns) values.push_back(checked(col));
        return values;
    };

    auto run = [&](const std::string &sql, const std::vector<Cell> &values) {
        ado::Command cmd(conn_, sql);
        cmd.bindAll(values);
        return cmd.execute();
    };

    if (state == cursor::RowState::New) {
        if (writeCheck_) writeCheck_(conn_, c, record);
        const std::vector<Cell> values = valuesOf(plan_->written);
        std::int64_t inserted = 0;
        Cell key = c.value(record, 0);
        if (!plan_->keySupplied) {
            inserted = run(plan_->insertSql, values);
        } else if (dialect.kind == ado::DialectKind::SqlServer) {
            ado::Command cmd(conn_, dialect.insertAnsweringKey(plan_->insertSql));
            cmd.bindAll(values);
            const ado::Recordset rs = cmd.query();
            if (rs.rowCount() > 0) {
                inserted = rs.at(0, "n").toInt64().value_or(0);
                key = rs.at(0, "id");
            }
        } else {
            inserted = run(plan_->insertSql, values);
            if (inserted >= 1) key = ado::Command(conn_, "select last_insert_rowid()").scalar();
        }
        if (inserted < 1)
            refuse(QStringLiteral("A(z) %1 táblába nem került be az új sor.")
                       .arg(QString::fromUtf8(table_.name)));
        newKeys_[record] = key;
        return;
    }
    if (state != cursor::RowState::Changed && state != cursor::RowState::Deleted) return;

    // A change writes only the columns this operator changed: a column written back with the
    // value it was loaded with would undo what the game, another workstation or another
    // statement of this program wrote into it since. Exact comparison (type and value, whole
    // texts, null against null): a change of trailing blanks is a change.
    std::vector<int> changed;
    if (state == cursor::RowState::Changed) changed = c.changedColumns(record, plan_->written);

    const Cell key = keys ? keys->loadedKey(record) : c.original(record, 0);
    const bool keyAlone =
        keyIsUnique() && (keys ? keys->count(key) : c.originalCount(0, key, 2)) == 1;
    Location at = locateRow(dialect, cols, plan_->matched, c, record, keyAlone, false, &key);
    // The statement's text by its shape: the server, what it does, the columns it sets (by
    // position) and the shape of its row condition.
    std::string shape(1, static_cast<char>(dialect.kind));
    shape += state == cursor::RowState::Deleted ? 'D' : changed.empty() ? 'C' : 'U';
    for (int col : changed) {
        shape += static_cast<char>(col & 0xff);
        shape += static_cast<char>(col >> 8);
    }
    shape += '|';
    shape += at.where.shape;
    auto whereText = [&] {
        return locateRow(dialect, cols, plan_->matched, c, record, keyAlone).where.text;
    };
    if (state == cursor::RowState::Changed && changed.empty()) {
        // Nothing to write, yet no success for a row that is gone.
        requireRow(conn_,
                   plan_->text(shape, [&] { return plan_->countWhere + whereText(); }), at,
                   table_.name);
        return;
    }
    if (state == cursor::RowState::Changed && writeCheck_) writeCheck_(conn_, c, record);

    std::int64_t touched = 0;
    if (state == cursor::RowState::Changed) {
        const std::string &sql = plan_->text(shape, [&] {
            std::string set;
            for (int col : changed)
                set += (set.empty() ? "" : ", ") + cols[static_cast<std::size_t>(col)].name + " = ?";
            return dialect.updateOne(table_.name, set, whereText());
        });
        // Bound straight into the command: nothing runs before every value is checked.
        ado::Command cmd(conn_, sql);
        cmd.parameters().reserve(changed.size() + at.where.values.size());
        for (int col : changed) cmd.bind(checked(col));
        for (Cell &v : at.where.values) cmd.bind(std::move(v));
        touched = cmd.execute();
    } else {
        touched = run(plan_->text(shape, [&] { return dialect.deleteOne(table_.name, whereText()); }),
                      at.where.values);
    }
    if (touched < 1) refuseGone(at, table_.name);
}

bool TableClass::keyIsUnique() {
    if (keyUnique_) return *keyUnique_;
    // A key the table numbers itself names one row; any other only where the table's
    // definition says so. A definition that cannot be read counts as a shared key: the row
    // is then found by all its loaded values, which never reaches another row.
    bool unique = !table_.isWritten(table_.key);
    if (!unique) {
        try {
            const CommitDialect dialect = commitDialectOf(conn_);
            ado::Command ask(conn_, dialect.uniqueKeyQuery());
            ask.bindAll(dialect.uniqueKeyValues(table_.name, table_.key));
            unique = ask.scalar().toInt64().value_or(0) > 0;
        } catch (const std::exception &) {
            unique = false;
        }
    }
    keyUnique_ = unique;
    return unique;
}

void TableClass::setWriteCheck(WriteCheck check) { writeCheck_ = std::move(check); }

bool TableClass::rowExists(int record, QString *error) {
    cursor::Cursor *c = cursor();
    if (!c || record < 0 || record >= c->recordCount()) {
        if (error) *error = QStringLiteral("A(z) %1 kurzor nincs nyitva.").arg(cursorName());
        return false;
    }
    const cursor::RowState state = c->rowState(record);
    try {
        if (state == cursor::RowState::New || state == cursor::RowState::Gone)
            refuseGone(Location{}, table_.name);  // never written, or deleted
        const Cell key = c->original(record, 0);
        const bool keyAlone = keyIsUnique() && c->originalCount(0, key, 2) == 1;
        const Location at = locateRow(commitDialectOf(conn_), table_.columns(), plan_->matched,
                                      *c, record, keyAlone);
        requireRow(conn_, plan_->countWhere + at.where.text, at, table_.name);
        return true;
    } catch (const std::exception &e) {
        if (error) *error = QString::fromUtf8(e.what());
    }
    return false;
}

void TableClass::settle(cursor::Cursor &c, int record) {
    // The columns no commit writes show what the table holds again: their loaded values, or
    // nothing on a new row (the table supplies them and a re-read brings them). A value typed
    // into them would otherwise locate the row's next change at another table row.
    const cursor::RowState s = c.rowState(record);
    if (s == cursor::RowState::Changed || s == cursor::RowState::New)
        for (int col : plan_->unwritten) c.setValue(record, col, c.original(record, col));
    if (s == cursor::RowState::New) {
        const auto written = newKeys_.find(record);
        insertedKey_ = written != newKeys_.end() ? written->second : Cell();
    }
    newKeys_.erase(record);
    c.markCommitted(record);
}

namespace {

// Runs `write` in one unit of work; on failure rolls back and gives the message and the
// error number.
bool inOneUnit(ado::Connection &conn, const std::function<void()> &write, QString *error,
               int *number) {
    std::optional<ado::Transaction> unit;
    try {
        if (!conn.inTransaction()) unit.emplace(conn);
        write();
        if (unit) unit->commit();
        return true;
    } catch (const AppError &e) {
        if (error) *error = QString::fromUtf8(e.what());
        if (number) *number = e.number();
    } catch (const std::exception &e) {
        if (error) *error = QString::fromUtf8(e.what());
        if (number) *number = errnum::kClientError;
    }
    return false;  // the unit rolls back as it goes
}

} // namespace

void TableClass::writeAll(cursor::Cursor &c, const std::vector<int> &records) {
    newKeys_.clear();  // a unit rolled back gave no key
    if (records.size() == 1) {
        writeRecord(c, records[0]);
        return;
    }
    const LoadedKeys keys(c, records);
    for (int r : records) writeRecord(c, r, &keys);
}

bool TableClass::commit(QString *error) {
    cursor::Cursor *c = cursor();
    if (!c) {
        if (error) *error = QStringLiteral("A(z) %1 kurzor nincs nyitva.").arg(cursorName());
        return false;
    }
    const std::vector<int> pending = c->pendingRecords();
    if (pending.empty()) return true;
    if (!inOneUnit(
            conn_, [&] { writeAll(*c, pending); }, error, nullptr))
        return false;
    for (int r : pending) settle(*c, r);
    return true;
}

namespace {

// A failed write of a row the operator left, or of a cursor closing, is shown as
// table_update shows its own once the event loop is back: a message box inside the grid's
// row change would run while the view is still moving its current row.
void showCommitFailureLater(const QString &why, const QString &table) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        TableManager::showCommitFailure(why, table);
        return;
    }
    QMetaObject::invokeMethod(
        app, [why, table] { TableManager::showCommitFailure(why, table); }, Qt::QueuedConnection);
}

} // namespace

void TableClass::onLeaveRow(cursor::Cursor &c, int record) {
    for (;;) {
        if (!c.isPending(record)) return;
        ErrorInfo e;
        newKeys_.clear();
        if (inOneUnit(
                conn_, [&] { writeRecord(c, record); }, &e.text, &e.number)) {
            settle(c, record);
            return;
        }
        e.program = siteOf(table_, "commit");
        e.line = 1;
        e.concerns = cursorName();
        if (handleError(e) != Reaction::Retry) {
            c.revertRow(record);
            showCommitFailureLater(e.text, QString::fromLatin1(table_.name));
            return;
        }
    }
}

void TableClass::onClose(cursor::Cursor &c) {
    for (;;) {
        const std::vector<int> pending = c.pendingRecords();
        if (pending.empty()) return;
        ErrorInfo e;
        if (inOneUnit(
                conn_, [&] { writeAll(c, pending); }, &e.text, &e.number)) {
            for (int r : pending) settle(c, r);
            return;
        }
        e.program = siteOf(table_, "commit");
        e.line = 2;
        e.concerns = cursorName();
        if (handleError(e) != Reaction::Retry) {
            c.revertAll();
            showCommitFailureLater(e.text, QString::fromLatin1(table_.name));
            return;
        }
    }
}

// ---- The class modules ------------------------------------------------------------------------

const std::vector<ClassModules::Module> &ClassModules::modules() {
    static const std::vector<Module> m = {
        {"tgame_classes", catalog::Database::TGame},
        {"tglobal_classes", catalog::Database::TGlobal},
        {"caclasses", catalog::Database::Tool},
    };
    return m;
}

const catalog::TableInfo *ClassModules::find(std::string_view className) {
    if (className.size() < 3 || !catalog::sameName(className.substr(0, 2), "ca")) return nullptr;
    const std::string_view table = className.substr(2);
    for (const Module &m : modules())
        if (const catalog::TableInfo *t = catalog::find(m.db, table)) return t;
    return nullptr;
}

std::unique_ptr<TableClass> ClassModules::create(std::string_view className,
                                                 const TextArg &pwhere, const TextArg &ptop) {
    const catalog::TableInfo *t = find(className);
    if (!t) return nullptr;
    auto obj = std::make_unique<TableClass>(*t, *connectionOf(t->db), cursors());
    obj->init(pwhere, ptop);
    return obj;
}

std::unique_ptr<TableClass> ClassModules::create(std::string_view className,
                                                 const condition::Node &where,
                                                 const TextArg &ptop) {
    const catalog::TableInfo *t = find(className);
    if (!t) return nullptr;
    auto obj = std::make_unique<TableClass>(*t, *connectionOf(t->db), cursors());
    obj->init(where, ptop);
    return obj;
}

} // namespace tez
