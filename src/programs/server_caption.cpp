#include "programs/server_caption.h"

#include "classes/globals.h"
#include "classes/tglobal_tables.h"
#include "platform/ado/connection.h"
#include "platform/ado/dialect.h"

namespace tez {

std::optional<QString> gameServerCaption(tglobal_tables &manager) {
    try {
        const ado::Dialect &d = manager.connection().dialect();
        // Both are asked, as start-up always did; either failing leaves the caption alone.
        const Cell address = manager.execute_scalar_sql_command(
            QString::fromStdString(d.text(ado::Statement::ActiveServerAddress)));
        const Cell machine = manager.execute_scalar_sql_command(
            QString::fromStdString(d.text(ado::Statement::MachineOneName)));
        if (address.isNull() || machine.isNull()) return std::nullopt;
        return QStringLiteral(", IP: ") + QString::fromStdString(address.toString()) +
               QStringLiteral(" (") + QString::fromStdString(machine.toString()) +
               QLatin1Char(')');
    } catch (...) {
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
