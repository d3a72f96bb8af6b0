#include "forms/hibak.h"

#include "classes/catables.h"
#include "classes/game_statements.h"
#include "classes/globals.h"
#include "controls/mytoolbar.h"
#include "platform/ado/connection.h"
#include "controls/gridview.h"
#include "platform/cursor/registry.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>


namespace tez {

const char *const hibak::kQuery =
    "SELECT sum(szamlalo) as Szamlalo, max(verzio) as Verzio, megjegyzes as Hiba FROM bug "
    "group by megjegyzes";
const char *const hibak::kCursor = "bugs";

HibakSeams hibakSeams() {
    HibakSeams s;
    s.sqlQueryToCursor = [](const QString &sql, const QString &name) {
        catables *m = globals().catables.get();
        return m && m->sql_query_to_cursor(sql, name);
    };
    s.executeSqlCommand = [](const QString &sql) {
        catables *m = globals().catables.get();
        return m && m->execute_sql_command(sql);
    };
    s.closeTable = [](const QString &name) {
        if (catables *m = globals().catables.get())
            m->close_table(name);
    };
    s.disableToolbar = [] {
        if (mytoolbar *t = tbar())
            t->disable_buttons();
    };
    s.enableToolbar = [] {
        if (mytoolbar *t = tbar())
            t->enable_buttons();
    };
    if (globals().poconn)
        s.truncateBug =
            QString::fromStdString(gameStatement(*globals().poconn, GameStatement::TruncateBug));
    return s;
}

std::unique_ptr<hibak> hibak::create(HibakSeams seams, QWidget *parent) {
    if (seams.disableToolbar)
        seams.disableToolbar();
    if (globals().alk_jog < kRequiredLevel) {
        ui::message(QStringLiteral("Ehhez nincs jogosultságod!"), ui::Icon::Exclamation,
                    ui::Buttons::Ok, QString());
        if (seams.enableToolbar)
            seams.enableToolbar();
        return nullptr;
    }
    return std::unique_ptr<hibak>(new hibak(std::move(seams), parent));
}

void hibak::run(HibakSeams seams, QWidget *parent) {
    if (auto screen = create(std::move(seams), parent))
        ui::port().execModal(*screen);
}

hibak::hibak(HibakSeams seams, QWidget *parent) : QDialog(parent), seams_(std::move(seams)) {
    setObjectName(QStringLiteral("hibak"));
    setWindowTitle(QStringLiteral("Hibák"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(800, 500);

    g = new QTableView(this);
    g->setObjectName(QStringLiteral("g"));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmdHibakTorlese = new QPushButton(QStringLiteral("Hibák törlése"), this);
    cmdHibakTorlese->setObjectName(QStringLiteral("cmdHibakTorlese"));
    cmdBezaras = new QPushButton(QStringLiteral("Bezárás"), this);
    cmdBezaras->setObjectName(QStringLiteral("cmdBezaras"));
    cmdHibakTorlese->setAutoDefault(false);
    cmdBezaras->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdHibakTorlese);
    buttons->addStretch();
    buttons->addWidget(cmdBezaras);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(g);
    layout->addLayout(buttons);

    // An empty grid when the query fails (the routine has told why).
    if (seams_.sqlQueryToCursor &&
        seams_.sqlQueryToCursor(QString::fromLatin1(kQuery), QString::fromLatin1(kCursor))) {
        if (cursor::Cursor *c = cursor::registry().find(kCursor)) {
            model_ = std::make_unique<cursor::CursorModel>(c);
            model_->setReadOnly(true);
            cursor::bindGrid(*g, *model_);
            g->resizeColumnsToContents();
            c->goTop();
            if (model_->rowCount() > 0 && model_->columnCount() > 0)
                g->setCurrentIndex(model_->index(0, 0));
        }
    }
    g->setFocus();

    connect(cmdHibakTorlese, &QPushButton::clicked, this, [this] {
        // The grid is not read again: it shows the old rows until the screen opens again.
        if (seams_.executeSqlCommand)
            seams_.executeSqlCommand(seams_.truncateBug);
    });
    connect(cmdBezaras, &QPushButton::clicked, this, &QDialog::reject);
}

hibak::~hibak() { closing(); }

void hibak::done(int result) {
    closing();
    QDialog::done(result);
}

void hibak::closing() {
    if (closed_)
        return;
    closed_ = true;
    if (seams_.enableToolbar)
        seams_.enableToolbar();
    if (g)
        g->setModel(nullptr);
    model_.reset();
    if (seams_.closeTable)
        seams_.closeTable(QString::fromLatin1(kCursor));
}

} // namespace tez
