// A tool database for the shell's procedures: rows per table kept here, "queried" into
// cursors of the program's registry as the server would answer the shell's statements.
#pragma once

#include "platform/cursor/registry.h"
#include "programs/tooldata.h"

#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <vector>

struct FakeTool {
    // Rows per table, in server order; the schema of each table.
    std::map<QString, std::vector<std::vector<tez::Cell>>> rows;
    std::map<QString, QString> schema = {
        {"menu_main", "id I, jog I, menupad V(50), nev V(50), billentyu V(50)"},
        {"menu_sub", "id I, main_id I, jog I, menubar V(2), nev V(50), billentyu V(50), ikon V(150), parancs V(254)"},
        {"login_script", "sorrend I, parancs M"},
    };
    QStringList failing;  // tables whose query fails
    QStringList statements;
    std::vector<std::vector<tez::Cell>> params;
    QStringList closed;

    // menu_main / menu_sub: "jog<=N" filters on the second / third column; login_script:
    // the rows are {computername, sorrend, parancs} and "computername = ?" filters.
    tez::ToolData data() {
        tez::ToolData d;
        d.query = [this](const QString &sql, const QString &name, const std::vector<tez::Cell> &p) {
            statements << sql;
            params.push_back(p);
            const QString table = QRegularExpression("FROM (\\w+)").match(sql).captured(1);
            if (failing.contains(table) || !schema.count(table))
                return false;
            auto &reg = tez::cursor::registry();
            reg.close(name.toStdString());
            auto &c = reg.open(name.toStdString(), schema[table].toStdString());
            c.beginLoad();
            const auto jog = QRegularExpression("jog<=(\\d+)").match(sql);
            for (const auto &r : rows[table]) {
                if (table == "login_script") {
                    if (p.empty() || r[0] != p[0])
                        continue;
                    const tez::Cell out[] = {r[1], r[2]};
                    c.loadRow(out);
                    continue;
                }
                const int jogCol = table == "menu_main" ? 1 : 2;
                if (jog.hasMatch() && r[jogCol].toInt64().value_or(0) > jog.captured(1).toInt())
                    continue;
                c.loadRow(r.data());
            }
            c.endLoad();
            return true;
        };
        d.closeTable = [this](const QString &name) {
            closed << name;
            tez::cursor::registry().close(name.toStdString());
        };
        d.closeAll = [this] {
            closed << "*";
            tez::cursor::registry().closeAll();
        };
        return d;
    }
};
