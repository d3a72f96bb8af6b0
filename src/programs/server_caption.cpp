/*
 * Builds the game server suffix from two single-value queries and appends it to a caption.
 * captionWithGameServer takes the manager from the globals and must test it for null before
 * gameServerCaption gets it by reference.
 */
#include "programs/server_caption.h"

#include "classes/game_statements.h"
#include "classes/globals.h"
#include "classes/tglobal_tables.h"

namespace tez {

std::optional<QString> gameServerCaption(tglobal_tables &manager) {
    try {
        const ado::Connection &conn = manager.connection();
        // Both are asked, as start-up always did; either failing leaves the caption alone.
        const Cell address = manager.execute_scalar_sql_command(
            QString::fromStdString(gameStatement(conn, GameStatement::ActiveServerAddress)));
        const Cell machine = manager.execute_scalar_sql_command(
            QString::fromStdString(gameStatement(conn, GameStatement::MachineOneName)));
        // One missing value drops the whole suffix, so a half-filled caption is never built.
        if (address.isNull() || machine.isNull()) return std::nullopt;
        return QStringLiteral(", IP: ") + QString::fromStdString(address.toString()) +
               QStringLiteral(" (") + QString::fromStdString(machine.toString()) +
               QLatin1Char(')');
    } catch (...) {
        // Also covers a failure in getting the connection or choosing the statement, not just in
        // the queries.
        return std::nullopt;
    }
}

QString captionWithGameServer(const QString &caption) {
    tglobal_tables *m = globals().catglobal_tables.get();
    if (!m) return caption;
    const std::optional<QString> server = gameServerCaption(*m);
    return server ? caption + *server : caption;
}

} // namespace tez
