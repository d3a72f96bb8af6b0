#include "classes/screens.h"

#include "classes/condition.h"

#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <limits>

namespace tez {

namespace {

bool suits(const Cell &v, ScreenArg kind) {
    switch (kind) {
    case ScreenArg::Integer: {
        // The ids screens take are 32-bit columns: a larger number would name another row
        // once narrowed, so it is refused.
        if (v.type() != CellType::Int32 && v.type() != CellType::Int64)
            return false;
        const std::int64_t n = v.toInt64().value_or(0);
        return n >= std::numeric_limits<std::int32_t>::min() &&
               n <= std::numeric_limits<std::int32_t>::max();
    }
    case ScreenArg::Text:
        return v.type() == CellType::Text;
    case ScreenArg::Where:
        return v.type() == CellType::Text;  // the condition itself: see checkArgs
    case ScreenArg::Logical:
        return v.type() == CellType::Bool;
    case ScreenArg::Any:
        return true;
    }
    return false;
}

// Why a WHERE text is no condition over the table's columns; empty when it is one.
QString whereRefusal(const catalog::TableInfo *table, const Cell &text) {
    if (!table)
        return QStringLiteral("A képernyő nem nevezi meg a feltétel tábláját.");
    return condition::parse(QString::fromStdString(text.toString()), *table).error;
}

} // namespace

ScreenRegistry::ScreenRegistry() {
    using A = ScreenArg;
    // The shell's screens.
    for (const char *n : {"alap", "jelszo_modositas", "alkalmazott_kezeles", "valtozasok",
                          "hibak", "frissites", "frissites_ellenorzese"})
        declare(QString::fromLatin1(n));
    // The connection dialog, with no arguments: its flags (the caller holds the settings
    // record open, no rights test) belong to start-up's own call, never to a stored command.
    declare(QStringLiteral("sql_connection"));
    // The upload screen: the local file and the name it is stored under on the server.
    declare(QStringLiteral("feltoltes"), {A::Text, A::Text}, 2);
    // The game administration screens.
    for (const char *n : {"fiokok", "kereskedok", "szornyek", "chat", "parameterek"})
        declare(QString::fromLatin1(n));
    declare(QStringLiteral("karakterek"), {A::Integer}, 0);   // an account's dwUserID, or none
    declare(QStringLiteral("cuccok"), {A::Where}, 0,          // a WHERE text, or none
            catalog::find(catalog::Database::TGame, "TITEMCHART"));
    declare(QStringLiteral("hatizsak"), {A::Integer}, 1);     // a character's dwCharID
    declare(QStringLiteral("hatizsak_hk"), {A::Integer}, 1);  // an account's dwUserID
    declare(QStringLiteral("hatasok"), {A::Integer}, 1);      // an account's dwUserID
    declare(QStringLiteral("kereskedok"), {A::Any}, 0);       // none needed; one is ignored
}

ScreenRegistry::Entry *ScreenRegistry::findMutable(const QString &name) {
    for (Entry &e : entries_)
        if (e.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

const ScreenRegistry::Entry *ScreenRegistry::find(const QString &name) const {
    return const_cast<ScreenRegistry *>(this)->findMutable(name);
}

void ScreenRegistry::declare(const QString &name, std::vector<ScreenArg> params, int required,
                             const catalog::TableInfo *whereTable) {
    Entry *e = findMutable(name);
    if (!e) {
        entries_.push_back(Entry{});
        e = &entries_.back();
        e->name = name.trimmed().toLower();
    }
    e->params = std::move(params);
    e->required = required;
    e->whereTable = whereTable;
}

bool ScreenRegistry::setOpener(const QString &name, ScreenOpener opener) {
    Entry *e = findMutable(name);
    if (!e)
        return false;
    e->opener = std::move(opener);
    return true;
}

void ScreenRegistry::clearOpener(const QString &name) {
    if (Entry *e = findMutable(name))
        e->opener = nullptr;
}

bool ScreenRegistry::isAvailable(const QString &name) const {
    const Entry *e = find(name);
    return e && e->opener;
}

QStringList ScreenRegistry::names() const {
    QStringList out;
    for (const Entry &e : entries_)
        out << e.name;
    return out;
}

QString ScreenRegistry::checkArgs(const QString &name, const std::vector<Cell> &args) const {
    const Entry *e = find(name);
    if (!e)
        return QStringLiteral("Ismeretlen képernyő: %1").arg(name);
    const int n = int(args.size());
    if (n < e->required || n > int(e->params.size()))
        return QStringLiteral("A(z) %1 képernyő %2 paramétert vár, nem %3-t.")
            .arg(e->name)
            .arg(e->required == int(e->params.size())
                     ? QString::number(e->required)
                     : QStringLiteral("%1-%2").arg(e->required).arg(e->params.size()))
            .arg(n);
    for (int i = 0; i < n; ++i) {
        const Cell &v = args[size_t(i)];
        const ScreenArg kind = e->params[size_t(i)];
        if (suits(v, kind)) {
            if (kind != ScreenArg::Where)
                continue;
            const QString why = whereRefusal(e->whereTable, v);
            if (why.isEmpty())
                continue;
            return QStringLiteral("A(z) %1 képernyő %2. paramétere nem elfogadható feltétel. %3")
                .arg(e->name)
                .arg(i + 1)
                .arg(why);
        }
        return QStringLiteral("A(z) %1 képernyő %2. paramétere nem megfelelő típusú.")
            .arg(e->name)
            .arg(i + 1);
    }
    return {};
}

QString ScreenRegistry::notAvailableText(const QString &name) {
    return QStringLiteral("Ez a képernyő még nem érhető el: %1").arg(name.trimmed().toLower());
}

bool ScreenRegistry::open(const QString &name, const std::vector<Cell> &args) const {
    const QString why = checkArgs(name, args);
    if (!why.isEmpty())
        throw AppError(errnum::kOther, why.toStdString(), name.toStdString());
    const Entry *e = find(name);
    if (!e->opener) {
        ui::message(notAvailableText(name), ui::Icon::Information);
        return false;
    }
    e->opener(args);
    return true;
}

ScreenRegistry &screens() {
    static ScreenRegistry r;
    return r;
}

} // namespace tez
