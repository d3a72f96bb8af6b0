#include "embedded/standins.h"

#include "embedded/schema.h"
#include "platform/ado/connection.h"

#include <QDateTime>

#include <climits>
#include <set>

namespace tez::embedded {

namespace {

using ado::ProcedureCall;

// What the game master's gift holds: the level-24 set's weapon and armour, potions and
// upgrade items (item numbers of the sample item chart).
struct GiftItem {
    int itemId;
    int count;
};
const GiftItem kGmGift[] = {{1024, 1}, {2024, 1}, {3002, 50}, {3004, 50}, {4001, 10}};

const DateTime kEmptyDate = DateTime::fromParts(1900, 1, 1);

// The procedure refuses the call, as RAISERROR does on the server.
[[noreturn]] void refuse(const std::string &message) {
    throw ado::Error(ado::Error::Kind::General, message, 50000, "42000");
}

void expectArgs(const ProcedureCall &call, std::size_t n) {
    if (call.argCount() != n)
        refuse("A(z) " + call.name() + " eljárás " + std::to_string(n) +
               " paramétert vár, a hívás " + std::to_string(call.argCount()) + " paramétert adott.");
}

std::int64_t wholeArg(const ProcedureCall &call, std::size_t i) {
    const auto v = call.arg(i).toInt64();
    if (!v)
        refuse("A(z) " + call.name() + " eljárás " + std::to_string(i + 1) +
               ". paramétere nem egész szám.");
    return *v;
}

std::int32_t intArg(const ProcedureCall &call, std::size_t i) {
    const std::int64_t v = wholeArg(call, i);
    if (v < INT32_MIN || v > INT32_MAX)
        refuse("A(z) " + call.name() + " eljárás " + std::to_string(i + 1) +
               ". paramétere kívül esik az int tartományán.");
    return static_cast<std::int32_t>(v);
}

std::string textArg(const ProcedureCall &call, std::size_t i) {
    const Cell &c = call.arg(i);
    if (c.isNull())
        refuse("A(z) " + call.name() + " eljárás " + std::to_string(i + 1) +
               ". paramétere hiányzik (NULL).");
    return c.toString();
}

std::string trimmed(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Runs fn as one unit of work unless the caller already runs one.
template <class F> void atomically(ado::Connection &conn, F &&fn) {
    if (conn.inTransaction()) {
        fn();
        return;
    }
    ado::Transaction tx(conn);
    fn();
    tx.commit();
}

// A new item id, reserved: the counter row is bumped in one statement, so that two
// workstations asking at once never get the same id, and an id handed out is never handed
// out again (also when its prompt was cancelled or its item deleted). The id is also above
// every dlID of TITEMTABLE (rows written some other way) and at least kFirstGeneratedItemId.
// A database made before the counter gets it here, seeded from the highest dlID, and the
// unique index on dlID unless rows already share an id.
std::int64_t nextItemId(ado::Connection &conn) {
    std::int64_t id = 0;
    atomically(conn, [&] {
        if (conn.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                        {Cell(kItemIdCounter)})
                .toInt64()
                .value_or(0) == 0) {
            conn.execute(itemIdCounterDdl());
            try {
                conn.execute(itemIdIndexDdl());
            } catch (const ado::Error &) {
                // Items that already share an id: the commit tells their rows apart.
            }
        }
        const std::string counter = quoteIdent(kItemIdCounter);
        conn.execute("INSERT OR IGNORE INTO " + counter +
                     " (bID, dlLastID) SELECT 1, coalesce(max(dlID), 0) FROM TITEMTABLE");
        const ado::Recordset bumped = conn.query(
            "UPDATE " + counter + " SET dlLastID = max(dlLastID + 1, ?, "
            "(SELECT coalesce(max(dlID), 0) + 1 FROM TITEMTABLE)) WHERE bID = 1 AND "
            "dlLastID < 9223372036854775807 AND "
            "(SELECT coalesce(max(dlID), 0) FROM TITEMTABLE) < 9223372036854775807 "
            "RETURNING dlLastID",
            {Cell(kFirstGeneratedItemId)});
        if (bumped.empty()) refuse("Elfogytak a kiadható tárgyazonosítók.");
        const auto v = bumped.at(0, 0).toInt64();
        if (!v) refuse("A tárgyazonosítók számlálója nem egész szám.");
        id = *v;
    });
    return id;
}

// ---- tool database -------------------------------------------------------------------

// dbo.LoginTo @gep_nev, @verzio, @alk_kod, @alk_jog, @datum, @aktiv: one report row.
void loginTo(ProcedureCall &call) {
    expectArgs(call, 6);
    std::vector<Cell> values;
    for (std::size_t i = 0; i < 6; ++i) values.push_back(call.arg(i));
    call.connection().execute(
        "INSERT INTO login_to (gep_nev, verzio, alk_kod, alk_jog, datum, aktiv) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        values);
}

// There are no game services beside the embedded databases: the stand-ins only take the
// call as the server does, without parameters.
void services(ProcedureCall &call) { expectArgs(call, 0); }

// The chat log's table of a day (yyyymmdd), or empty when the day has none.
std::string chatTableOf(ado::Connection &conn, const std::string &day) {
    const ado::Recordset names = conn.query(
        "SELECT name FROM TLOG0.sqlite_master WHERE type = 'table' ORDER BY name");
    for (const auto &row : names.rows())
        if (chatDayOf(row[0].toString()) == day) return row[0].toString();
    return {};
}

void sendChatLog(ProcedureCall &call, const std::string &table) {
    call.select("SELECT * FROM TLOG0." + quoteIdent(table));
}

void chatLogToday(ProcedureCall &call, const StandInOptions &opt) {
    expectArgs(call, 0);
    const std::string table =
        chatTableOf(call.connection(), dayText(opt.now ? opt.now() : DateTime::now()));
    if (table.empty()) {
        // Nobody has chatted today: an empty log.
        call.send(ado::Recordset(chatColumns()));
        return;
    }
    sendChatLog(call, table);
}

void chatLog(ProcedureCall &call) {
    expectArgs(call, 1);
    const std::string day = call.arg(0).toString(); // a NULL is ""
    bool digits = day.size() == 8;
    for (char ch : day) digits = digits && ch >= '0' && ch <= '9';
    if (!digits) refuse("A GetChatLog a napot nyolc számjeggyel várja (ééééhhnn).");
    const std::string table = chatTableOf(call.connection(), day);
    if (table.empty()) refuse("A(z) " + day + " napnak nincs chat naplója.");
    sendChatLog(call, table);
}

// ---- TGlobal -------------------------------------------------------------------------

// OPTool_GameCharBlock: ip, operation ("I" adds a block), world, dwUserID, block type,
// eternal, dwCharID, character name, start "yyyy-mm-dd hh:mm", duration, reason code,
// notice flag, reason text, GM id.
void gameCharBlock(ProcedureCall &call, const StandInOptions &opt) {
    expectArgs(call, 14);
    if (trimmed(textArg(call, 1)) != "I")
        refuse("Az OPTool_GameCharBlock csak az \"I\" (felfüggesztés) műveletet ismeri.");
    const std::int32_t world = intArg(call, 2);
    const std::int32_t userId = intArg(call, 3);
    const std::int32_t blockType = intArg(call, 4);
    const std::int32_t eternal = intArg(call, 5);
    const std::int32_t charId = intArg(call, 6);
    const std::string charName = call.arg(7).toString();
    const auto start = DateTime::parse(textArg(call, 8));
    if (!start) refuse("Az OPTool_GameCharBlock kezdő időpontja nem dátum (éééé-hh-nn óó:pp).");
    const std::int32_t duration = intArg(call, 9);
    const std::int32_t reasonCode = intArg(call, 10);
    intArg(call, 11);
    const std::string reason = call.arg(12).toString();
    const std::string gm = textArg(call, 13);

    ado::Connection &conn = call.connection();
    if (conn.scalar("SELECT count(*) FROM TACCOUNT WHERE dwUserID = ?", {Cell(userId)}).toInt64() == 0)
        refuse("A(z) " + std::to_string(userId) + " azonosítójú fiók nem létezik.");
    conn.execute("INSERT INTO TUSERPROTECTED (dwUserID, bBlockType, bEternal, bWorld, dwCharID, "
                 "szCharName, startTime, dwDuration, bBlockReason, szComment, szGMID, regDate) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {Cell(userId), Cell(blockType), Cell(eternal), Cell(world), Cell(charId),
                  Cell(charName), Cell(*start), Cell(duration), Cell(reasonCode), Cell(reason),
                  Cell(gm), Cell(opt.now ? opt.now() : DateTime::now())});
}

// OPTool_ManagerLog: ip, GM id, command, log text.
void managerLog(ProcedureCall &call, const StandInOptions &opt) {
    expectArgs(call, 4);
    call.connection().execute(
        "INSERT INTO TMANAGERLOG (dDate, szIP, szGMID, szCommand, szLog) VALUES (?, ?, ?, ?, ?)",
        {Cell(opt.now ? opt.now() : DateTime::now()), Cell(textArg(call, 0)), Cell(textArg(call, 1)),
         Cell(textArg(call, 2)), Cell(textArg(call, 3))});
}

// ---- TGame ---------------------------------------------------------------------------

// TGenerateDBItemID @dlInit OUTPUT: a new item id, also answered as a one-row result.
void generateItemId(ProcedureCall &call) {
    if (call.argCount() > 1) expectArgs(call, 1);
    const std::int64_t id = nextItemId(call.connection());
    call.setOutput(0, Cell(id));
    ColumnDesc col{"dlID", CellType::Int64, 'N', 20, 0};
    call.send(ado::Recordset({col}, {{Cell(id)}}));
}

// TTESTGmItemGive @szName: the character (not deleted) becomes a game master's character:
// level 95, 200 gold more, and the gift in free slots of its main backpack.
void gmItemGive(ProcedureCall &call) {
    expectArgs(call, 1);
    const std::string name = trimmed(textArg(call, 0));
    ado::Connection &conn = call.connection();
    // The name is compared trimmed, as the characters screen compares it; a name that two
    // live characters bear names neither, and the gift goes to none of them.
    const ado::Recordset who = conn.query(
        "SELECT dwCharID FROM TCHARTABLE WHERE trim(szNAME) = ? AND bDelete = 0 "
        "ORDER BY dwCharID LIMIT 2",
        {Cell(name)});
    if (who.empty()) refuse("Nincs ilyen nevű karakter: " + name);
    if (who.rowCount() > 1)
        refuse("Több karakter viseli ezt a nevet, ezért a GM kinevezés egyiknek sem adható: " +
               name);
    const Cell charId = who.at(0, 0);

    const ado::Recordset held = conn.query(
        "SELECT bItemID FROM TITEMTABLE WHERE dwOwnerID = ? AND dwStorageID = 255", {charId});
    std::set<std::int64_t> taken;
    for (const auto &row : held.rows())
        if (auto slot = row[0].toInt64()) taken.insert(*slot);
    std::vector<int> free;
    for (int slot = 0; slot < 16; ++slot)
        if (!taken.count(slot)) free.push_back(slot);
    constexpr std::size_t gifts = std::size(kGmGift);
    if (free.size() < gifts)
        refuse("A karakter fő hátizsákjában nincs " + std::to_string(gifts) + " üres hely.");

    atomically(conn, [&] {
        conn.execute("UPDATE TCHARTABLE SET bLevel = ?, dwGold = dwGold + ? WHERE dwCharID = ?",
                     {Cell(kGmLevel), Cell(kGmGold), charId});
        for (std::size_t i = 0; i < gifts; ++i)
            conn.execute(
                "INSERT INTO TITEMTABLE (dlID, bStorageType, dwStorageID, bOwnerType, dwOwnerID, "
                "bItemID, wItemID, bLevel, bCount, bGLevel, dwDuraMax, dwDuraCur, bRefineCur, "
                "dEndTime, bGradeEffect, bMagic1, bMagic2, bMagic3, bMagic4, bMagic5, bMagic6, "
                "wValue1, wValue2, wValue3, wValue4, wValue5, wValue6, dwTime1, dwTime2, "
                "dwTime3, dwTime4, dwTime5, dwTime6) VALUES (?, 0, 255, 0, ?, ?, ?, 0, ?, 0, 0, "
                "0, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
                {Cell(nextItemId(conn)), charId, Cell(free[i]), Cell(kGmGift[i].itemId),
                 Cell(kGmGift[i].count), Cell(kEmptyDate)});
    });
}

} // namespace

std::string dayText(const DateTime &t) {
    const auto p = t.parts();
    return QStringLiteral("%1%2%3")
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.day, 2, 10, QLatin1Char('0'))
        .toStdString();
}

void registerStandIns(ado::Connection &conn, catalog::Database db, const StandInOptions &options) {
    ado::ProcedureRegistry &r = conn.procedures();
    switch (db) {
    case catalog::Database::Tool:
        r.add("dbo.LoginTo", loginTo);
        r.add("StartServices", services);
        r.add("StopServices", services);
        r.add("GetChatLogToday", [options](ProcedureCall &c) { chatLogToday(c, options); });
        r.add("GetChatLog", chatLog);
        break;
    case catalog::Database::TGlobal:
        r.add("OPTool_GameCharBlock", [options](ProcedureCall &c) { gameCharBlock(c, options); });
        r.add("OPTool_ManagerLog", [options](ProcedureCall &c) { managerLog(c, options); });
        break;
    case catalog::Database::TGame:
        r.add("dbo.TGenerateDBItemID", generateItemId);
        r.add("TTESTGmItemGive", gmItemGive);
        break;
    }
}

} // namespace tez::embedded
