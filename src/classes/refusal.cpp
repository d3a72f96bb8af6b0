#include "classes/refusal.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace tez {

namespace {

enum class Kind { Unique, NotNull, Check, ForeignKey, Locked };

// What a refusal names; each of them may be missing from the server's text.
struct Named {
    QString table, column, constraint;
};

struct Shape {
    Kind kind;
    QRegularExpression pattern;
    // Named groups: table, column, constraint; SQLite lists "table.column, table.column".
};

const std::vector<Shape> &shapes() {
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    static const std::vector<Shape> s = {
        // SQLite
        {Kind::Unique, QRegularExpression(QStringLiteral(R"re(UNIQUE constraint failed: (?<list>[^\r\n]+))re"), ci)},
        {Kind::Unique, QRegularExpression(QStringLiteral(R"re(PRIMARY KEY constraint failed: (?<list>[^\r\n]+))re"), ci)},
        {Kind::NotNull, QRegularExpression(QStringLiteral(R"re(NOT NULL constraint failed: (?<list>[^\r\n]+))re"), ci)},
        {Kind::Check, QRegularExpression(QStringLiteral(R"re(CHECK constraint failed: ?(?<constraint>[^\r\n]*))re"), ci)},
        {Kind::ForeignKey, QRegularExpression(QStringLiteral(R"re(FOREIGN KEY constraint failed)re"), ci)},
        {Kind::Locked, QRegularExpression(QStringLiteral(R"re(database (table |schema )?is locked(: (?<table>\w+))?)re"), ci)},
        {Kind::Locked, QRegularExpression(QStringLiteral(R"re(database is busy)re"), ci)},
        // SQL Server
        {Kind::Unique, QRegularExpression(QStringLiteral(
             R"re(Violation of (PRIMARY|UNIQUE) KEY constraint '(?<constraint>[^']*)'\.( Cannot insert duplicate key in object '(?<table>[^']*)')?)re"), ci)},
        {Kind::Unique, QRegularExpression(QStringLiteral(
             R"re(Cannot insert duplicate key row in object '(?<table>[^']*)' with unique index '(?<constraint>[^']*)')re"), ci)},
        {Kind::NotNull, QRegularExpression(QStringLiteral(
             R"re(Cannot insert the value NULL into column '(?<column>[^']*)', table '(?<table>[^']*)')re"), ci)},
        {Kind::Check, QRegularExpression(QStringLiteral(
             R"re(conflicted with the CHECK constraint "(?<constraint>[^"]*)"(.*?table "(?<table>[^"]*)")?(, column '(?<column>[^']*)')?)re"), ci)},
        {Kind::ForeignKey, QRegularExpression(QStringLiteral(
             R"re(conflicted with the (FOREIGN KEY|REFERENCE|SAME TABLE REFERENCE) constraint "(?<constraint>[^"]*)"(.*?table "(?<table>[^"]*)")?(, column '(?<column>[^']*)')?)re"), ci)},
        {Kind::Locked, QRegularExpression(QStringLiteral(R"re(Lock request time ?out period exceeded)re"), ci)},
        {Kind::Locked, QRegularExpression(QStringLiteral(R"re(chosen as the deadlock victim)re"), ci)},
        {Kind::Locked, QRegularExpression(QStringLiteral(R"re(Query timeout expired|Timeout expired)re"), ci)},
    };
    return s;
}

// "dbo.TACCOUNT", "TGlobal.dbo.TACCOUNT" -> "TACCOUNT".
QString bareName(QString name) {
    name = name.trimmed();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

// SQLite's "TACCOUNT.szUserID, TACCOUNT.szPasswd": the table of the first, every column.
void readList(QString list, Named &n) {
    // The SQLite ODBC driver puts the engine's error number after the text: " (19)".
    static const QRegularExpression number(QStringLiteral(R"re(\s*\(\d+\)\s*$)re"));
    list.remove(number);
    QStringList columns;
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        const qsizetype dot = p.lastIndexOf(u'.');
        if (dot < 0) {
            columns << p;
            continue;
        }
        if (n.table.isEmpty()) n.table = p.left(dot);
        columns << p.mid(dot + 1);
    }
    n.column = columns.join(QStringLiteral(", "));
}

QString where(const Named &n) {
    QString s = QStringLiteral("tábla: ") + (n.table.isEmpty() ? QStringLiteral("ismeretlen") : n.table);
    if (!n.column.isEmpty())
        s += QStringLiteral(", oszlop: ") + n.column;
    else if (!n.constraint.isEmpty())
        s += QStringLiteral(", megszorítás: ") + n.constraint;
    return s;
}

QString sentence(Kind kind, const Named &n) {
    const QString at = where(n);
    switch (kind) {
    case Kind::Unique:
        return QStringLiteral("Ez az érték már foglalt (%1): ebben az oszlopban két sor nem kaphatja "
                              "ugyanazt. Adj meg egy másik, még nem használt értéket.").arg(at);
    case Kind::NotNull:
        return QStringLiteral("Egy kötelező mező üresen maradt (%1). Adj neki értéket, és mentsd "
                              "újra.").arg(at);
    case Kind::Check:
        return QStringLiteral("Az érték nem felel meg a mező szabályának (%1). Adj meg a szabálynak "
                              "megfelelő értéket.").arg(at);
    case Kind::ForeignKey:
        return QStringLiteral("A sor egy másik tábla sorához kötődik (%1): olyan értéket adj meg, "
                              "amely a hivatkozott táblában megvan, és törlés előtt töröld a rá "
                              "hivatkozó sorokat.").arg(at);
    case Kind::Locked:
        return QStringLiteral("A rekordot most egy másik munkaállomás vagy a játékszerver zárolja, "
                              "és a várakozás ideje lejárt (%1). Várj egy kicsit, majd mentsd "
                              "újra.").arg(at);
    }
    return {};
}

} // namespace

QString refusalText(const QString &serverText, const QString &table) {
    for (const Shape &shape : shapes()) {
        const QRegularExpressionMatch m = shape.pattern.match(serverText);
        if (!m.hasMatch()) continue;
        Named n;
        if (!m.captured(QStringLiteral("list")).isEmpty())
            readList(m.captured(QStringLiteral("list")), n);
        if (n.table.isEmpty()) n.table = bareName(m.captured(QStringLiteral("table")));
        if (n.table.isEmpty()) n.table = table;
        if (n.column.isEmpty()) n.column = m.captured(QStringLiteral("column"));
        n.constraint = m.captured(QStringLiteral("constraint")).trimmed();
        return sentence(shape.kind, n) + QStringLiteral("\r") + serverText;
    }
    return serverText;
}

} // namespace tez
