// The schema of the embedded SQLite databases, generated from the table catalogue.
//
// Declared types are those the SQLite driver of `ado` maps back to the catalogue's letters:
// I -> INT, T -> DATETIME, V(n) -> VARCHAR(n), M -> TEXT, B -> FLOAT, N(p,s) -> NUMERIC(p,s),
// L -> BIT. A key that the table supplies (a key column no commit writes) is an identity:
// INTEGER PRIMARY KEY AUTOINCREMENT. Every other key is an ordinary, non-unique index, so
// rows sharing a key value can exist, as they do on the game server; but an item's id
// (TITEMTABLE.dlID) names one item. A V(n) value longer
// than n characters is refused, as the server refuses it, instead of being stored whole.
#pragma once

#include "classes/catalog.h"
#include "platform/value/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace tez::ado {
class Connection;
}

namespace tez::embedded {

// The four SQLite files of the embedded default.
enum class Catalog { Tool, TGlobal, TGame, ChatLog };

// "tezdesk", "TGlobal", "TGame", "TLOG0".
const char *catalogName(Catalog c);
// The catalogue's database of a catalog; the chat log has none (Tool is given for it).
catalog::Database catalogueDatabase(Catalog c);

// A column's declared SQLite type ("VARCHAR(50)", "NUMERIC(20,0)").
std::string sqlType(const ColumnDesc &col);
// An identifier quoted for SQLite: "name" with inner quotes doubled.
std::string quoteIdent(std::string_view name);

// The statements that create one catalogue table with its indexes and triggers.
std::vector<std::string> tableDdl(const catalog::TableInfo &table);
// The statements that create a whole catalog (for the tool database also the view
// `logins`). The chat log starts without tables: its daily tables come with createChatDay.
std::vector<std::string> catalogDdl(Catalog c);
// Runs catalogDdl(c) on an open connection, in one transaction.
void createSchema(ado::Connection &conn, Catalog c);

// The guards of the item ids, in the schema of a new TGame and added on first use to one an
// older build made: a unique index on TITEMTABLE.dlID (an id names one item), and the table
// of the one counter row from which the id generator reserves ids (kItemIdCounter: bID 1,
// dlLastID the last id handed out). Both statements do nothing where the object exists.
inline constexpr const char *kItemIdCounter = "TITEMIDCOUNTER";
std::string itemIdIndexDdl();
std::string itemIdCounterDdl();

// The chat log's daily tables: "TCHATLOG_" + yyyymmdd, so that the day stands in the
// characters 10 to 17 of the name.
std::string chatTableName(std::string_view day);
// The day a chat-log table name carries: its characters 10 to 17 after trimming blanks
// (shorter when the name is shorter, empty below 10 characters).
std::string chatDayOf(std::string_view tableName);
// The columns of a daily chat-log table.
const std::vector<ColumnDesc> &chatColumns();
// Creates the day's table in the chat log; `schema` names the attached catalog that holds
// the chat log ("TLOG0"), or is empty when the connection is opened on the chat-log file.
void createChatDay(ado::Connection &conn, std::string_view day, std::string_view schema = {});

} // namespace tez::embedded
