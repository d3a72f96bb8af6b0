#include "classes/catables.h"

#include "classes/tgame_tables.h"
#include "classes/tglobal_tables.h"

namespace tez {

TableManager::TableManager(catalog::Database db, QString objectName)
    : db_(db), objectName_(std::move(objectName)), tables_(catalog::tablesOf(db)),
      opened_(tables_.size(), false) {}

TableManager::~TableManager() = default;

catables::catables() : TableManager(catalog::Database::Tool, QStringLiteral("CATABLES")) {}
tglobal_tables::tglobal_tables()
    : TableManager(catalog::Database::TGlobal, QStringLiteral("CATGLOBAL_TABLES")) {}
tgame_tables::tgame_tables()
    : TableManager(catalog::Database::TGame, QStringLiteral("CATGAME_TABLES")) {}

} // namespace tez
