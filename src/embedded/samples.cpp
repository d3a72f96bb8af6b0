/*
 * Fills a newly built demo database with sample rows. fillSamples picks the sample function for
 * the database, runs it inside one transaction and commits at the end. The sample functions pass
 * rows as lists of column names and values through Filler to insertRow, which checks the names
 * against the catalogue and completes the columns left out; the chat log instead creates a table
 * per day and writes its own INSERT. Dates are counted back from one Clock, and rows refer to each
 * other by the fixed ids in the constant tables, so an id must be changed wherever it is used.
 */
#include "embedded/samples.h"

#include "classes/md5.h"
#include "embedded/standins.h"
#include "platform/ado/connection.h"

#include <QRandomGenerator>

#include <cmath>
#include <stdexcept>

namespace tez::embedded {

namespace {

// The 64-bit type makes days * kDayMs a 64-bit product. In 32 bits it would overflow from 25 days
// on (25 * 86400000 = 2160000000), and the samples go back as far as 500 days.
constexpr std::int64_t kDayMs = 86400000;

// Stands for "no date": emptyValue gives it to date columns left out of a row, and gameSamples
// writes it as the deletion date of live characters and the expiry of pets without one.
const DateTime kEmptyDate = DateTime::fromParts(1900, 1, 1);

// Gives the value for a column that a sample row leaves out, matched to the column's type.
// insertRow uses it for columns the table marks as written, so these get a zero, false, the empty
// date or an empty text instead of NULL.
Cell emptyValue(const ColumnDesc &c) {
    switch (c.type) {
    case CellType::Int32: return Cell(0);
    case CellType::Int64: return Cell(std::int64_t{0});
    case CellType::Double: return Cell(0.0);
    case CellType::Bool: return Cell(false);
    case CellType::DateTime: return Cell(kEmptyDate);
    case CellType::Text:
    case CellType::Null: break;
    }
    // Text and Null columns break out of the switch to here. The switch has no default, so
    // compilers that check enum switches can point out a cell type added later.
    return Cell("");
}

// Samples are dated back from the moment of the build.
class Clock {
public:
    // Takes the moment once, so that rows written at different points of one fill still agree on
    // which day is today, even when the build runs over midnight.
    explicit Clock(DateTime now) : now_(now) {}
    // `days` days before now (negative: after).
    DateTime daysAgo(int days) const { return DateTime{now_.ms - days * kDayMs}; }
    // The same day at the given time of day.
    DateTime daysAgo(int days, int hour, int minute = 0) const {
        // Goes back whole days first, then keeps the date and replaces the time. With now at
        // 15:20, daysAgo(2, 11, 5) gives the day before yesterday at 11:05; the 15:20 plays no
        // part.
        const auto p = daysAgo(days).parts();
        return DateTime::fromParts(p.year, p.month, p.day, hour, minute);
    }

private:
    DateTime now_;
};

// Binds a connection to the catalogue of one database, so that the sample functions need to name
// only tables and columns. It keeps a reference to the connection, which must outlive it.
class Filler {
public:
    Filler(ado::Connection &conn, catalog::Database db) : conn_(conn), db_(db) {}
    void row(const char *table, const Values &values, bool lenient = false) {
        const catalog::TableInfo *t = catalog::find(db_, table);
        // A table name missing from the catalogue is a mistake in the sample code, not a database
        // failure, hence logic_error. It leaves fillSamples before the commit is reached.
        if (!t) throw std::logic_error(std::string("no table ") + table);
        insertRow(conn_, *t, values, lenient);
    }

private:
    ado::Connection &conn_;
    catalog::Database db_;
};

// ---- the tool database ---------------------------------------------------------------

struct MenuBar {
    // The id of the menu_main row the item hangs under, 1 to 3; toolSamples inserts those three
    // rows before it goes through this table.
    int pad;
    int jog;
    // A text, not a number: "10" sorts before "2" when compared as text. The values are unique
    // within one pad and may leave gaps, as pad 3 goes from "4" to "10".
    const char *number;
    const char *prompt;
    const char *key;
    const char *command;
    const char *picture = "";  // "_" and a built-in picture's name
};

// Every screen that the menu reaches, at the level from which the screen lets one in.
const MenuBar kMenuBars[] = {
    {1, 1, "1", "&Fiókok", "Ctrl+F", "open fiokok"},
    {1, 1, "2", "&Karakterek", "Ctrl+K", "open karakterek"},
    {1, 1, "3", "&Cuccok", "", "open cuccok \"\""},
    {1, 1, "4", "K&ereskedők", "", "open kereskedok"},
    {1, 1, "5", "&Szörnyek", "", "open szornyek"},
    {1, 4, "6", "C&hat napló", "", "open chat"},
    {1, 3, "7", "Játék &paraméterek", "", "open parameterek"},
    {2, 2, "1", "&Alkalmazottak", "", "open alkalmazott_kezeles"},
    {2, 1, "2", "&Jelszó módosítás", "", "open jelszo_modositas"},
    {2, 2, "3", "Program &verziók", "", "open valtozasok"},
    {2, 4, "4", "&Hibalista", "", "open hibak"},
    {2, 3, "5", "&SQL kapcsolat", "", "open sql_connection"},
    {3, 1, "1", "Frissítés &ellenőrzése", "", "open frissites_ellenorzese"},
    {3, 3, "2", "&Frissítés", "", "open frissites"},
    {3, 1, "3", "&Névjegy", "", "open alap", "_MessageBoxInformation"},
    {3, 4, "4", "Fájl fe&ltöltése az FTP kiszolgálóra", "",
     "open feltoltes 'tezdesk.update' 'tezdesk.update'"},
    {3, 1, "10", "&Kilépés", "Ctrl+Q", "quit", "_DialogCloseButton"},
};

// The staff ids tie these tables together: the user codes written to bug and login_to below are
// ids from the staff list, so renumbering the staff means changing those rows too.
void toolSamples(Filler &f, const Clock &clock, const SampleOptions &opt) {
    struct Staff {
        int id;
        const char *login;
        int level;
        const char *name;
    };
    // Id 1 must stay the administrator, because the loop below recognises that row by its id and
    // gives it the digest from the options. The other rows get the digest of a random password
    // that is dropped at once.
    const Staff staff[] = {
        {1, kAdminLogin, kAdminLevel, "Bemutató Adminisztrátor"},
        {2, "kiss.anna", 2, "Kiss Anna"},
        {3, "nagy.peter", 3, "Nagy Péter"},
        {4, "toth.zoltan", 4, "Tóth Zoltán"},
        {5, "szabo.katalin", 5, "Szabó Katalin"},
        {6, "olvaso", 1, "Olvasó Ödön"},
        {7, "!regi.gabor", 0, "Régi Gábor"},
    };
    for (const Staff &s : staff) {
        // Only the admin's password is told; the others' are unknown until an admin sets them.
        const QString digest = s.id == 1 ? opt.adminDigest : cmd5::digest(randomPassword());
        f.row("users", {{"user_id", s.id}, {"login_id", s.login},
                        {"password_hash", digest.toStdString()}, {"access_level", s.level},
                        {"full_name", s.name}});
    }

    f.row("menu_main", {{"id", 1}, {"jog", 1}, {"menupad", "jatek"}, {"nev", "&Játék"},
                        {"billentyu", "Alt+J"}});
    f.row("menu_main", {{"id", 2}, {"jog", 1}, {"menupad", "adminisztracio"},
                        {"nev", "&Adminisztráció"}, {"billentyu", "Alt+A"}});
    f.row("menu_main", {{"id", 3}, {"jog", 1}, {"menupad", "program"}, {"nev", "&Program"},
                        {"billentyu", "Alt+P"}});
    for (const MenuBar &b : kMenuBars)
        f.row("menu_sub", {{"main_id", b.pad}, {"jog", b.jog}, {"menubar", b.number},
                           {"nev", b.prompt}, {"billentyu", b.key}, {"ikon", b.picture},
                           {"parancs", b.command}});

    f.row("login_script", {{"computername", "*"}, {"sorrend", 1},
                           {"parancs", "call catables.close_tables"}});
    // One row can carry several commands: here two calls stand in the same text, separated by a
    // newline.
    f.row("login_script", {{"computername", "*"}, {"sorrend", 2},
                           {"parancs", "call catgame_tables.close_tables\n"
                                       "call catglobal_tables.close_tables"}});
    f.row("login_script", {{"computername", "PELDA-GEP"}, {"sorrend", 1},
                           {"parancs", "open alap"}});

    // The newest version gets a description of 44 lines (a heading, three points and the 40 lines
    // added by the loop), beside the one-line descriptions of the older versions, so that long
    // text with CRLF line ends occurs in the data.
    std::string notes =
        "Az 1.0.0 változás újdonságai:\r\n"
        "- a fiókok képernyő a felfüggesztett fiókokat külön jelzi;\r\n"
        "- a hátizsák a fő hátizsák első üres rekeszébe teszi az új cuccot;\r\n"
        "- a chat napló bármelyik napra visszanézhető.\r\n";
    for (int i = 1; i <= 40; ++i)
        notes += "Javítás " + std::to_string(i) +
                 ": a rács sorainak mentése hiba esetén visszaállítja a sort, és az üzenet "
                 "megmondja, mit utasított vissza a kiszolgáló.\r\n";
    f.row("versions", {{"build", "0.9.0"}, {"actual_date", clock.daysAgo(120, 9)},
                       {"description", "Az első kiadás a próbaüzemhez."}, {"critical", false}});
    f.row("versions", {{"build", "0.9.5"}, {"actual_date", clock.daysAgo(60, 14, 30)},
                       {"description", "Gyorsabb betöltés, javított menü."}, {"critical", false}});
    f.row("versions", {{"build", "1.0.0"}, {"actual_date", clock.daysAgo(7, 10)},
                       {"description", notes}, {"critical", true}});

    f.row("bug", {{"datum", clock.daysAgo(2, 11, 5)}, {"muvelet", "1429"},
                  {"megjegyzes", "Could not find stored procedure 'OPTool_ManagerLog'. A "
                                 "120.SORBAN, A FIOKOK.CMDUJRAENGED.CLICK RÉSZNÉL."},
                  {"szamlalo", 3}, {"alkalmazott", 2}, {"gepnev", "IRODA-01"}, {"verzio", "0.9.5"}});
    f.row("bug", {{"datum", clock.daysAgo(1, 16, 40)}, {"muvelet", "1884"},
                  {"megjegyzes", "Uniqueness of index ID is violated. A 42.SORBAN, A "
                                 "HATIZSAK.CMDUJCUCC.CLICK RÉSZNÉL."},
                  {"szamlalo", 1}, {"alkalmazott", 3}, {"gepnev", "IRODA-02"}, {"verzio", "1.0.0"}});
    f.row("bug", {{"datum", clock.daysAgo(0, 8, 15)}, {"muvelet", "1526"},
                  {"megjegyzes", "Connection is busy with results for another command. A "
                                 "17.SORBAN, A CHAT.INIT RÉSZNÉL."},
                  {"szamlalo", 5}, {"alkalmazott", 4}, {"gepnev", "IRODA-01"}, {"verzio", "1.0.0"}});

    struct Report {
        const char *station;
        const char *version;
        int user;
        int level;
        int daysAgo;
        bool active;
    };
    // Listed from the oldest to the newest. The station "IRODA-02 # peter" appears twice, 3 days
    // ago with 0.9.5 as inactive and 1 day ago with 1.0.0 as active, so a station's older report
    // stays beside its current one.
    const Report reports[] = {
        {"REGI-GEP # gabor", "0.9.0", 7, 2, 40, false},
        {"IRODA-02 # peter", "0.9.5", 3, 3, 3, false},
        {"IRODA-01 # anna", "0.9.5", 2, 2, 2, false},
        {"IRODA-02 # peter", "1.0.0", 3, 3, 1, true},
        {"IRODA-03 # zoltan", "1.0.0", 4, 4, 0, true},
    };
    for (const Report &r : reports)
        f.row("login_to", {{"gep_nev", r.station}, {"verzio", r.version}, {"alk_kod", r.user},
                           {"alk_jog", r.level}, {"datum", clock.daysAgo(r.daysAgo, 9, 30)},
                           {"aktiv", r.active}});
}

// ---- TGlobal -------------------------------------------------------------------------

struct Item {
    // The numbering follows the type: in this table id / 1000 - 1 and kind / 10, in whole numbers,
    // both equal type. For 3004 that is 3 - 1 = 2 and 21 / 10 = 2.
    int id;
    int type;
    int kind;
    const char *name;
    int level;
    double price;
    int stack;
    // 0 means the item does not wear; chartSamples then writes bCanRepair as 0, and any value
    // above 0 makes it 1.
    int dura;
    int weight;
};

// Both the ids and the order matter. Owned items, merchants' offers and the cash cabinet refer to
// these ids, and character 3's backpack is filled from the first 16 entries, 1001 to 2006. An
// entry inserted near the top changes that backpack.
const Item kItems[] = {
    {1001, 0, 1, "Rozsdás kard", 1, 50, 1, 2000, 30},
    {1002, 0, 1, "Acélkard", 10, 900, 1, 4000, 35},
    {1003, 0, 1, "Lángoló pallos", 30, 12000, 1, 6000, 45},
    {1004, 0, 2, "Tölgyfa íj", 5, 400, 1, 3000, 20},
    {1005, 0, 2, "Tünde hosszúíj", 28, 9500, 1, 5000, 22},
    {1006, 0, 3, "Varázslópálca", 8, 700, 1, 2500, 10},
    {1007, 0, 3, "Bölcsek botja", 32, 14000, 1, 5500, 18},
    {1008, 0, 4, "Harci fejsze", 15, 2100, 1, 4500, 50},
    {1009, 0, 5, "Orgyilkos tőre", 20, 3300, 1, 3500, 8},
    {1024, 0, 1, "Sárkányölő kard (24-es szett)", 24, 24000, 1, 8000, 40},
    {2001, 1, 10, "Bőrsisak", 1, 60, 1, 1500, 8},
    {2002, 1, 11, "Láncing", 12, 1500, 1, 3500, 60},
    {2003, 1, 11, "Acélvértezet", 30, 11000, 1, 6000, 80},
    {2004, 1, 12, "Bőrcsizma", 3, 120, 1, 1500, 10},
    {2005, 1, 13, "Acélkesztyű", 18, 1900, 1, 2500, 12},
    {2006, 1, 14, "Tölgyfa pajzs", 6, 350, 1, 3000, 40},
    {2024, 1, 11, "Sárkánypikkely vért (24-es szett)", 24, 26000, 1, 8000, 70},
    {3001, 2, 20, "Kis életerő-ital", 1, 10, 50, 0, 1},
    {3002, 2, 20, "Nagy életerő-ital", 20, 60, 50, 0, 1},
    {3003, 2, 21, "Kis manaital", 1, 12, 50, 0, 1},
    {3004, 2, 21, "Nagy manaital", 20, 70, 50, 0, 1},
    {3005, 2, 22, "Ellenméreg", 5, 25, 50, 0, 1},
    {4001, 3, 30, "Fejlesztő kő", 1, 500, 20, 0, 1},
    {4002, 3, 30, "Ritka fejlesztő kő", 20, 5000, 20, 0, 1},
    {4003, 3, 31, "Nemesítő kristály", 10, 2500, 20, 0, 1},
    {4004, 3, 32, "Varázspor", 1, 150, 99, 0, 1},
    {5001, 4, 40, "Vörös köpeny", 10, 3000, 1, 0, 5},
    {5002, 4, 40, "Kék köpeny", 10, 3000, 1, 0, 5},
    {5003, 4, 40, "Sárkánybőr köpeny", 40, 40000, 1, 0, 7},
    {6001, 5, 50, "Teleport tekercs", 1, 100, 20, 0, 1},
    {6002, 5, 50, "Visszatérés tekercse", 1, 80, 20, 0, 1},
    {6003, 5, 51, "Aranyrúd", 1, 10000, 99, 0, 3},
    {6004, 5, 52, "Lótakarmány", 1, 20, 99, 0, 2},
    {6005, 5, 53, "Kincsesláda kulcsa", 15, 1200, 10, 0, 1},
};

struct Monster {
    int id;
    const char *name;
    // The kind of creature, which several monsters may share: 103 and 104 are both "Goblin", 114
    // and 115 both "Sárkány".
    const char *name2;
    int level;
    int exp;
    // In each row minMoney is below maxMoney; keep that order when adding a monster.
    int minMoney;
    int maxMoney;
    double size;
};

const Monster kMonsters[] = {
    {101, "Erdei farkas", "Farkas", 3, 12, 1, 5, 1.0},
    {102, "Barlangi medve", "Medve", 8, 40, 5, 20, 1.6},
    {103, "Goblin íjász", "Goblin", 10, 55, 8, 25, 0.8},
    {104, "Goblin sámán", "Goblin", 12, 70, 10, 30, 0.8},
    {105, "Mocsári troll", "Troll", 18, 140, 20, 60, 2.0},
    {106, "Óriáspók", "Pók", 15, 110, 10, 40, 1.4},
    {107, "Csontváz harcos", "Csontváz", 22, 200, 25, 70, 1.0},
    {108, "Vámpírdenevér", "Denevér", 20, 180, 15, 50, 0.6},
    {109, "Kőgólem", "Gólem", 30, 420, 40, 120, 2.4},
    {110, "Tűzelementál", "Elementál", 35, 560, 50, 150, 1.8},
    {111, "Jégóriás", "Óriás", 40, 800, 60, 200, 3.0},
    {112, "Élőhalott lovag", "Lovag", 45, 1100, 80, 260, 1.2},
    {113, "Árnyékmágus", "Mágus", 48, 1300, 90, 300, 1.0},
    {114, "Sárkányfióka", "Sárkány", 50, 1500, 100, 350, 1.5},
    {115, "Ősi vörös sárkány", "Sárkány", 70, 9000, 1000, 5000, 5.0},
};

// Serves both TGame and TGlobal with the same lists. TGame passes lenient as false, so a misspelt
// column throws there; TGlobal passes true, and a column its table lacks is dropped. A typing
// mistake therefore shows up in the TGame fill, not in the TGlobal one.
void chartSamples(Filler &f, bool lenient) {
    for (const Item &i : kItems)
        f.row("TITEMCHART",
              {{"wItemID", i.id}, {"bType", i.type}, {"bKind", i.kind}, {"szNAME", i.name},
               {"bLevel", i.level}, {"fPrice", i.price}, {"bIsSell", 1}, {"bStack", i.stack},
               {"dwDuraMax", i.dura}, {"bCanRepair", i.dura > 0 ? 1 : 0}, {"wWeight", i.weight},
               {"bConsumable", i.type == 2 ? 1 : 0}},
              lenient);
    for (const Monster &m : kMonsters)
        f.row("TMONSTERCHART",
              {{"wID", m.id}, {"szName", m.name}, {"szName2", m.name2}, {"bLevel", m.level},
               {"wExp", m.exp}, {"dwMinMoney", m.minMoney}, {"dwMaxMoney", m.maxMoney},
               {"bMoneyProb", 60}, {"bItemProb", 30}, {"bDropCount", 2}, {"bCanSelect", 1},
               {"bCanAttack", 1}, {"fSize", m.size}, {"wChaseRange", 12}, {"bRange", 2}},
              lenient);
}

// firstDaysAgo must not be smaller than lastDaysAgo. Equal values still work, because
// globalSamples puts the first login at 18:00 and the last at 20:15: account 10, with 5 and 5,
// gets both on the same day in the right order.
struct Account {
    int id;
    const char *name;
    int firstDaysAgo;
    int lastDaysAgo;
};

// The ids are the users of kCharacters, of the pets, the blocks and the cabinet. Accounts and
// characters go into different databases, so only these constants keep them in step. Accounts 8
// and 10 have no character.
const Account kAccounts[] = {
    {1, "kovacs.bela", 400, 0},   {2, "nagy.eszter", 380, 0},   {3, "szabo.gergo", 300, 2},
    {4, "toth.reka", 250, 30},    {5, "horvath.mate", 200, 1},  {6, "{DEL}varga.aron", 500, 200},
    {7, "kiss.zsofia", 150, 12},  {8, "{DEL}molnar.ido", 90, 80}, {9, "farkas.lili", 60, 3},
    {10, "papp.daniel", 5, 5},
};

void globalSamples(Filler &f, const Clock &clock) {
    for (const Account &a : kAccounts)
        f.row("TACCOUNT", {{"dwUserID", a.id}, {"szUserID", a.name},
                           {"szPasswd", cmd5::digest(randomPassword()).toStdString()},
                           {"bCheck", 0}, {"dFirstLogin", clock.daysAgo(a.firstDaysAgo, 18)},
                           {"dLastLogin", clock.daysAgo(a.lastDaysAgo, 20, 15)}});

    // Suspended accounts: 4 with one block, 7 with two.
    struct Block {
        int user;
        const char *reason;
        int daysAgo;
    };
    // Each block starts at 21:00 on or after the day of the account's last login, which is at
    // 20:15. Account 4 logged in 30 days ago and is blocked 45 minutes later; account 7 logged in
    // 12 days ago and is blocked that evening and again two days on. Changing lastDaysAgo in
    // kAccounts can upset this.
    const Block blocks[] = {{4, "Csalás a kereskedésben", 30},
                            {7, "Sértő beszéd a chaten", 12},
                            {7, "Ismételt sértő beszéd", 10}};
    for (const Block &b : blocks)
        f.row("TUSERPROTECTED", {{"dwUserID", b.user}, {"bBlockType", 1}, {"startTime",
              clock.daysAgo(b.daysAgo, 21)}, {"dwDuration", 1}, {"szComment", b.reason},
              {"szGMID", "GM"}, {"regDate", clock.daysAgo(b.daysAgo, 21)}});

    // Character 3 (account 2) is in the game.
    f.row("TCURRENTUSER", {{"dwUserID", 2}, {"dwCharID", 3}, {"bGroupID", 1}, {"bChannel", 1},
                           {"szIPAddr", "192.168.10.11"}, {"wPort", 5816},
                           {"dLoginDate", clock.daysAgo(0, 7)}, {"dEnterDate", clock.daysAgo(0, 7, 2)},
                           {"szLoginIP", "84.0.12.34"}});

    struct CabinetItem {
        int id;
        int user;
        int item;
        int count;
        // Decides whether the row gets an item number of its own: row 101 is written with dlID
        // kCabinetItemIdBase + 101, while row 106, not numbered, gets 0.
        bool numbered;
    };
    const CabinetItem cabinet[] = {{101, 1, 5001, 1, true}, {102, 1, 3002, 20, true},
                                   {103, 1, 4002, 5, true},  {104, 2, 5003, 1, true},
                                   {105, 2, 6001, 10, true}, {106, 3, 1003, 1, false}};
    for (const CabinetItem &c : cabinet)
        f.row("TCASHITEMCABINETTABLE",
              {{"dwID", c.id}, {"dwUserID", c.user}, {"wItemID", c.item}, {"bCount", c.count},
               {"bWorldID", 1},
               {"dlID", c.numbered ? kCabinetItemIdBase + c.id : std::int64_t{0}}});

    // Group 0 is a placeholder: it names just a few columns and leaves the rest to the empty
    // values of insertRow. Groups 1 and 2 are the full ones and differ in bStatus, 1 against 0.
    f.row("TGROUP", {{"bGroupID", 0}, {"szNAME", "(minta)"}, {"szDSN", "TGAME_MINTA"},
                     {"szUserID", "minta"}, {"szPasswd", randomPassword().toStdString()}});
    f.row("TGROUP", {{"bGroupID", 1}, {"bType", 1}, {"szNAME", "Tisza"}, {"szDSN", "TGAME_TISZA"},
                     {"szUserID", "jatek"}, {"szPasswd", randomPassword().toStdString()},
                     {"wFull", 2000}, {"wBusy", 1500}, {"dwMaxUser", 2500}, {"bUseRate", 100},
                     {"bStatus", 1}});
    f.row("TGROUP", {{"bGroupID", 2}, {"bType", 1}, {"szNAME", "Duna"}, {"szDSN", "TGAME_DUNA"},
                     {"szUserID", "jatek"}, {"szPasswd", randomPassword().toStdString()},
                     {"wFull", 2000}, {"wBusy", 1500}, {"dwMaxUser", 2500}, {"bUseRate", 100},
                     {"bStatus", 0}});

    struct Address {
        int machine;
        const char *ip;
        const char *priv;
        int active;
    };
    // Covers three cases: machine 1 has an active and an inactive address, machine 2 a single
    // active one, and machine 3 none that is active. The machine numbers are those of the TMACHINE
    // rows that follow.
    const Address addresses[] = {{1, "192.168.10.11", "10.0.0.11", 1},
                                 {1, "192.168.10.111", "10.0.0.111", 0},
                                 {2, "192.168.10.12", "10.0.0.12", 1},
                                 {3, "192.168.10.13", "10.0.0.13", 0}};
    for (const Address &a : addresses)
        f.row("TIPADDR", {{"bMachineID", a.machine}, {"szIPAddr", a.ip}, {"szPriAddr", a.priv},
                          {"bActive", a.active}});

    f.row("TMACHINE", {{"bMachineID", 0}, {"szNAME", "(nincs)"}, {"bRouteID", 0}});
    f.row("TMACHINE", {{"bMachineID", 1}, {"szNAME", "JATEK-SZERVER-1"}, {"bRouteID", 1}});
    f.row("TMACHINE", {{"bMachineID", 2}, {"szNAME", "JATEK-SZERVER-2"}, {"bRouteID", 1}});
    f.row("TMACHINE", {{"bMachineID", 3}, {"szNAME", "ADATBAZIS-SZERVER"}, {"bRouteID", 2}});

    f.row("TMANAGER", {{"szID", "gm.anna"}, {"szPasswd", randomPassword().toStdString()},
                       {"bOPAuthority", 1}, {"bAuthority", 2}, {"szName", "Kiss Anna"},
                       {"szPhoneNum", "+36 1 555 0101"}, {"szOpratorCharID", "Holdfény"},
                       {"dCreateDate", clock.daysAgo(200, 10)}});
    f.row("TMANAGER", {{"szID", "gm.peter"}, {"szPasswd", randomPassword().toStdString()},
                       {"bOPAuthority", 1}, {"bAuthority", 3}, {"szName", "Nagy Péter"},
                       {"szPhoneNum", "+36 1 555 0102"}, {"szOpratorCharID", "Ködlovag"},
                       {"dCreateDate", clock.daysAgo(150, 10)}});
    // Records the lifting of a block on account 3, which accordingly has no row in TUSERPROTECTED
    // above.
    f.row("TMANAGERLOG", {{"dDate", clock.daysAgo(10, 21, 5)}, {"szIP", "127.0.0.1"},
                          {"szGMID", "GM"}, {"szCommand", "BLOCK DELETE"},
                          {"szLog", "  UserID: 3, Reason: Tévedésből felfüggesztve"}});
}

// ---- TGame ---------------------------------------------------------------------------

struct Character {
    int id;
    int user;
    const char *name;
    int cls;
    int race;
    int level;
    int gold;
    // 1 also gives the character a deletion date 20 days back; 0 leaves the empty date there, so
    // the flag and the date agree.
    int deleted;
};

// The ids are the owners in kOwnedItems and the character in TCURRENTUSER. The eight characters
// not deleted are also the senders in the chat samples, which know them by name, so a renamed
// character needs the same change there.
const Character kCharacters[] = {
    {1, 1, "Villámkard", 0, 0, 45, 1200, 0},  {2, 1, "Éjfél", 2, 1, 12, 40, 0},
    {3, 2, "Tündérszem", 1, 1, 60, 5300, 0},  {4, 2, "Régiharcos", 0, 0, 8, 3, 1},
    {5, 3, "Ködlovag", 0, 2, 33, 870, 0},     {6, 4, "Szélvész", 3, 0, 22, 310, 0},
    {7, 5, "Hópihe", 2, 1, 70, 12400, 0},     {8, 7, "Őrláng", 1, 2, 15, 95, 0},
    {9, 9, "Dalnok", 3, 1, 50, 2750, 0},      {10, 1, "Törölt Tamás", 0, 0, 5, 0, 1},
    {11, 6, "Elfeledett", 2, 0, 19, 150, 1},
};

struct OwnedItem {
    int owner;
    int storage;
    int slot;
    int item;
    int count;
};

// Character 1 has slots 0, 1 and 3 of the main backpack taken (a new item goes to 2), an
// item in storage 254 (seen from level 4), one in storage 0 (never loaded) and one in a
// slot outside 0..15; character 3's main backpack is full.
const OwnedItem kOwnedItems[] = {
    {1, 255, 0, 1002, 1}, {1, 255, 1, 1004, 1}, {1, 255, 3, 3001, 20}, {1, 254, 0, 5001, 1},
    {1, 0, 0, 2002, 1},   {1, 255, 20, 6003, 1}, {2, 255, 0, 1001, 1}, {2, 255, 1, 3001, 5},
    {5, 255, 0, 1008, 1}, {5, 255, 1, 2002, 1},  {5, 255, 2, 4001, 3}, {7, 255, 0, 1007, 1},
    {7, 255, 1, 2003, 1}, {7, 255, 2, 3004, 40}, {7, 254, 0, 5003, 1},
};

// Writes the item and monster charts, then characters, belongings, pets, offers and the level
// tables. Most figures are computed from an id or a level, so that every build gives the same
// numbers apart from the dates.
void gameSamples(Filler &f, const Clock &clock) {
    chartSamples(f, false);

    // Character 1 at level 45 gets dwEXP 45 * 45 * 97 = 196425, dwHP 100 + 1125 = 1225, dwMP 50 +
    // 675 = 725 and wSkillPoint 9. HP and MP use the same formulas as TLEVELCHART below; change
    // them together. The slot is id % 3, so the live characters 1 and 2 of account 1 take slots 1
    // and 2, while the deleted character 10 has slot 1 again.
    for (const Character &c : kCharacters)
        f.row("TCHARTABLE",
              {{"dwCharID", c.id}, {"dwUserID", c.user}, {"bSlot", c.id % 3}, {"szNAME", c.name},
               {"bClass", c.cls}, {"bRace", c.race}, {"bCountry", c.id % 2}, {"bLevel", c.level},
               {"dwEXP", c.level * c.level * 97}, {"dwHP", 100 + c.level * 25},
               {"dwMP", 50 + c.level * 15}, {"wSkillPoint", c.level / 5}, {"dwGold", c.gold},
               {"dwSilver", (c.id * 37) % 100}, {"dwCooper", (c.id * 53) % 100}, {"wMapID", 1},
               {"fPosX", 512.5 + c.id}, {"fPosY", 0.0}, {"fPosZ", 488.25 - c.id},
               {"bDelete", c.deleted}, {"dCreateDate", clock.daysAgo(100 + c.id * 7, 19)},
               {"dDeleteDate", c.deleted ? clock.daysAgo(20, 12) : DateTime(kEmptyDate)},
               {"bOriCountry", c.id % 2}, {"dLogoutDate", clock.daysAgo(c.id % 4, 22)}});

    // One counter numbers the items without gaps, whoever owns them. The 15 entries of kOwnedItems
    // take kSampleItemId1 up to + 14, and character 3's backpack goes on from + 15. addItem
    // captures it by reference, otherwise the numbers would not advance.
    std::int64_t itemId = kSampleItemId1;
    auto addItem = [&](int owner, int storage, int slot, int item, int count) {
        f.row("TITEMTABLE", {{"dlID", itemId++}, {"dwStorageID", storage}, {"dwOwnerID", owner},
                             {"bItemID", slot}, {"wItemID", item}, {"bCount", count},
                             {"dwDuraMax", 4000}, {"dwDuraCur", 3500}, {"dwTime1", 33}});
    };
    for (const OwnedItem &i : kOwnedItems) addItem(i.owner, i.storage, i.slot, i.item, i.count);
    // Takes slots 0 to 15, the whole main backpack. kOwnedItems must hold nothing in storage 255
    // for character 3, or a slot would be taken twice. The modulo keeps the index valid should
    // kItems ever have fewer than 16 entries.
    for (int slot = 0; slot < 16; ++slot)
        addItem(3, 255, slot, kItems[static_cast<size_t>(slot) % std::size(kItems)].id, 1);

    struct Pet {
        int user;
        int code;
        const char *name;
        int daysLeft; // 0: no expiry date
    };
    const Pet pets[] = {{1, 3, "Villám", 30}, {1, 7, "Hópehely", 0}, {1, 12, "Öszvér Ödön", 90},
                        {2, 3, "Barnus", 10},  {5, 20, ".", 0}};
    // A negative count of days looks ahead: daysLeft 30 becomes daysAgo(-30, 23, 59), the last
    // minute of the day 30 days from now. Pets belong to the account, not to a character.
    for (const Pet &p : pets)
        f.row("TPETTABLE", {{"dwUserID", p.user}, {"wPetID", p.code}, {"szName", p.name},
                            {"timeUse", p.daysLeft ? clock.daysAgo(-p.daysLeft, 23, 59)
                                                   : DateTime(kEmptyDate)}});

    // The three merchants' lists (Valorian, Derion, Gor) and one merchant no screen shows.
    const std::pair<int, int> offers[] = {
        {22217, 1001}, {22217, 1002}, {22217, 1004}, {22217, 2001}, {22217, 3001},
        {20846, 1006}, {20846, 1007}, {20846, 3003}, {20846, 3004},
        {26012, 1008}, {26012, 2003}, {26012, 4001}, {26012, 4002},
        {30000, 6001}, {30000, 6002}};
    for (const auto &[npc, item] : offers) f.row("TNPCITEMCHART", {{"wNpcID", npc}, {"dwItemID", item}});

    // Upgrade chances: two grades share each level.
    for (int level = 1; level <= 10; ++level)
        for (int grade = 0; grade <= 1; ++grade)
            f.row("TITEMGRADECHART", {{"bLevel", level}, {"bGrade", grade},
                                      {"bProb", std::max(5, 100 - level * 8 - grade * 15)},
                                      {"dwMoney", level * 1000 * (grade + 1)}});

    // The experience table, a few levels above 99 included.
    for (int level = 1; level <= 105; ++level)
        f.row("TLEVELCHART",
              {{"bLevel", level},
               {"dwEXP", static_cast<int>(std::lround(100.0 * std::pow(level, 2.2)))},
               {"dwHP", 100 + level * 25}, {"dwMP", 50 + level * 15},
               {"bSkillPoint", level % 5 == 0 ? 2 : 1}, {"dwMoney", level * 500},
               {"dwScore", level * 10}, {"dwRegCost", level * 20}, {"dwSearchCost", level * 5},
               {"dwGambleCost", level * 30}, {"dwRepCost", level * 8},
               {"dwRepairCost", level * 12}, {"dwRefineCost", level * 40},
               {"wPvPoint", level / 10}, {"dwPvPMoney", level * 100}, {"dwPvPExp", level * 50}});

    struct Battle {
        int type, dur, start, alarmStart, alarmEnd, peace, day, week;
    };
    // In each row alarmEnd equals start, and dur + peace is a whole multiple of 86400: 604800,
    // 86400 and 1209600, that is 7, 1 and 14 times. Changing one of a pair means adjusting the
    // other.
    const Battle battles[] = {{1, 3600, 72000, 70200, 72000, 601200, 6, 1},
                              {2, 1800, 68400, 67500, 68400, 84600, 0, 0},
                              {3, 5400, 75600, 73800, 75600, 1204200, 0, 2}};
    for (const Battle &b : battles)
        f.row("TBATTLETIMECHART",
              {{"bType", b.type}, {"dwBattleDur", b.dur}, {"dwBattleStart", b.start},
               {"dwAlarmStart", b.alarmStart}, {"dwAlarmEnd", b.alarmEnd},
               {"dwPeaceDur", b.peace}, {"bDay", b.day}, {"bWeek", b.week}});
}

// ---- the chat log --------------------------------------------------------------------

void chatSamples(ado::Connection &conn, const Clock &clock) {
    struct Line {
        int hour, minute, type;
        const char *sender, *target, *text;
    };
    const Line lines[] = {
        {8, 2, 0, "Villámkard", "", "Jó reggelt mindenkinek!"},
        {8, 5, 0, "Tündérszem", "", "Szia! Ki jön a Ködlápra farkast vadászni?"},
        {8, 7, 1, "Ködlovag", "Tündérszem", "Én mennék, várj a kapunál."},
        {9, 30, 2, "Hópihe", "", "Céhgyűlés este kilenckor a várban."},
        {11, 12, 0, "Dalnok", "", "Eladó Acélkard, 500 arany, írjatok."},
        {13, 45, 3, "Szélvész", "", "Gyógyítót keresünk a goblinokhoz."},
        {17, 20, 0, "Őrláng", "", "GM, segítség! Beragadtam a térkép szélén."},
        {21, 58, 0, "Éjfél", "", "Jó éjt, holnap folytatjuk!"},
    };
    // Goes from three days back up to today, so the day tables are created in the order of their
    // dates.
    for (int daysAgo = 3; daysAgo >= 0; --daysAgo) {
        // The table's day and the time of each line come from the same Clock, so every line falls
        // on the day its table is named after.
        const std::string day = dayText(clock.daysAgo(daysAgo));
        // The day's table has to exist before the inserts below, which name it directly.
        createChatDay(conn, day);
        // A table name cannot be bound as a parameter, so it is quoted into the statement; the
        // values are bound through the question marks.
        const std::string table = quoteIdent(chatTableName(day));
        int n = 0;
        for (const Line &l : lines) {
            if ((n++ + daysAgo) % 4 == 3) continue; // each day a little different
            conn.execute("INSERT INTO " + table +
                             " (dDate, bType, szSender, szTarget, szMessage) VALUES (?, ?, ?, ?, ?)",
                         {Cell(clock.daysAgo(daysAgo, l.hour, l.minute)), Cell(l.type),
                          Cell(l.sender), Cell(l.target), Cell(l.text)});
        }
    }
}

} // namespace

// Builds one INSERT from the table's column list, not from the order of values, so callers may
// name columns in any order. All names are checked before anything is written.
void insertRow(ado::Connection &conn, const catalog::TableInfo &table, const Values &values,
               bool lenient) {
    for (const auto &[name, value] : values) {
        bool known = false;
        for (const ColumnDesc &c : table.columns()) known = known || catalog::sameName(c.name, name);
        // A lenient call lets an unknown name pass; its value then reaches no column, since the
        // loop below walks the table's own columns.
        if (!known && !lenient)
            throw std::logic_error("the table " + std::string(table.name) + " has no column " + name);
    }
    std::string cols, marks;
    std::vector<Cell> args;
    for (const ColumnDesc &c : table.columns()) {
        const Cell *given = nullptr;
        // The search does not stop at the first match, so if a name is given twice the last value
        // wins. given points into values, which outlives the loop.
        for (const auto &[name, value] : values)
            if (catalog::sameName(c.name, name)) given = &value;
        // A column that is neither given nor marked as written stays out of the statement and is
        // left to the database. A given one is written even when isWritten is false.
        if (!given && !table.isWritten(c.name)) continue;
        // cols, marks and args must grow together, one entry each per column: the values are bound
        // by position, and a step missed in one of them would shift every value after it.
        cols += (cols.empty() ? "" : ", ") + quoteIdent(c.name);
        marks += marks.empty() ? "?" : ", ?";
        // Converts a given value to the column's own type, so the sample rows can use plain
        // literals such as 1 or 0.0.
        args.push_back(given ? given->convertedTo(c.type) : emptyValue(c));
    }
    conn.execute("INSERT INTO " + quoteIdent(table.name) + " (" + cols + ") VALUES (" + marks + ")",
                 args);
}

// Expects the tables to exist already, except for the chat log, whose day tables chatSamples
// creates. Any exception passes to the caller with the commit not reached.
void fillSamples(ado::Connection &conn, Catalog c, const SampleOptions &options) {
    const Clock clock(options.now);
    // Opened before the first insert so that the whole fill is one unit of work. It also spares
    // SQLite from committing each row by itself, which is slow for hundreds of inserts.
    ado::Transaction tx(conn);
    Filler f(conn, catalogueDatabase(c));
    switch (c) {
    case Catalog::Tool: toolSamples(f, clock, options); break;
    case Catalog::TGlobal:
        globalSamples(f, clock);
        // Lenient, because the chart lists are written for TGame's columns and the tables of the
        // same name here need not have them all.
        chartSamples(f, true);
        break;
    case Catalog::TGame: gameSamples(f, clock); break;
    // Takes the connection instead of the Filler, since the names of the day tables depend on the
    // date and the rows are inserted without a catalogue entry.
    case Catalog::ChatLog: chatSamples(conn, clock); break;
    }
    tx.commit();
}

// Returns length characters drawn independently from the alphabet, or an empty string when length
// is 0 or less. The text exists nowhere else, so a caller that needs it later has to keep it.
QString randomPassword(int length) {
    // Leaves out l, o, I, O, 0 and 1, which are easily mistaken for one another when a password is
    // read or typed. The 56 characters left give about 5.8 bits each.
    static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Subtracts the terminating zero of the literal: sizeof is 57, n is 56, and bounded(n) yields
    // 0 to 55. Without the - 1 a zero character could get into a password.
    constexpr int n = sizeof(kAlphabet) - 1;
    QString out;
    // system() draws from the operating system's secure random source, not from a seeded generator
    // whose sequence could be repeated.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(n)]);
    return out;
}

} // namespace tez::embedded
