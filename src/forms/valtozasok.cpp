/*
 * Shows the program versions with their descriptions, and below them which versions the logins
 * use. The upper half works on the shared cursor cversions, opened in opening() and closed in
 * closing(): when its current row changes, showVersion copies that row into the description box
 * and the checkbox, and edits go back to the row through setField. The lower half has its own
 * cursor, logins_, which fill_login_list loads again whenever the active-only box is toggled or
 * old logins are deleted.
 */
#include "forms/valtozasok.h"

#include "classes/catables.h"
#include "classes/cutils.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "controls/mytoolbar.h"
#include "forms/alap.h"
#include "platform/ado/connection.h"
#include "platform/cursor/cursor.h"
#include "platform/cursor/registry.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tez {

namespace {

constexpr const char *kVersions = "cversions";
constexpr int kLoginColumns = 6;  // one more than the view gives
// For the first five columns, in the field order of the login queries; the sixth has no width set.
constexpr int kLoginWidths[] = {250, 60, 200, 100, 30};

catables *tool() { return globals().catables.get(); }
cursor::Cursor *versions() { return cursor::registry().find(kVersions); }

// Every column is text, whatever the field's type in the database, because the first row loaded
// holds the field names and must fit the same columns as the values.
std::vector<ColumnDesc> loginColumns() {
    std::vector<ColumnDesc> cols;
    for (int i = 1; i <= kLoginColumns; ++i) {
        ColumnDesc d;
        d.name = "oszlop" + std::to_string(i);
        d.type = CellType::Text;
        d.letter = 'M';
        cols.push_back(d);
    }
    return cols;
}

// "A 30 napnál régebbiek törlése" in the tool database's dialect.
QString deleteOldLogins() {
    if (globals().poconn)
        return QString::fromStdString(
            globals().poconn->dialect().text(ado::Statement::DeleteOldLogins));
    // Used when there is no connection object to ask for its dialect. datediff with dd counts
    // calendar days, so a login dated 30 days ago stays and one dated 31 days ago is deleted.
    return QStringLiteral("delete from login_to where datediff(dd,datum,getdate())>30");
}

void plainList(mygrid *g) {
    g->setReadOnly(true);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
}

} // namespace

// The field order decides the columns of List2, and kLoginWidths follows it: gep_nev 250, verzio
// 60, full_name 200, datum 100, aktiv 30. The two queries must keep the same fields in the same
// order, since they fill the same list.
const char *const valtozasok::kLogins =
    "SELECT [gep_nev],[verzio],[full_name],[datum],[aktiv] FROM [logins] ORDER BY [verzio]";
const char *const valtozasok::kActiveLogins =
    "SELECT [gep_nev],[verzio],[full_name],[datum],[aktiv] FROM [logins] WHERE aktiv=1 ORDER BY "
    "[verzio]";

valtozasok::valtozasok(QWidget *parent)
    : Screen(QStringLiteral("valtozasok"), QStringLiteral("Program verziók"), Frame::Resizable,
             parent) {
    resize(900, 600);
    Label1 = new mylabel(QStringLiteral("Program verziók"), this);
    List1 = new mygrid(this);
    List1->setObjectName(QStringLiteral("List1"));
    plainList(List1);
    Label2 = new mylabel(QStringLiteral("Leírás"), this);
    Edit1 = new QPlainTextEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Tab moves to the next control instead of typing a tab into the description.
    Edit1->setTabChangesFocus(true);
    Mycheckbox1 = new mycheckbox(QStringLiteral("Kötelező frissítés"), this);
    Mycheckbox1->setObjectName(QStringLiteral("Mycheckbox1"));
    cmdMentes = new mycommandbutton(QStringLiteral("Mentés"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));
    cmdMentes->setAutoDefault(false);
    Label3 = new mylabel(QStringLiteral("Használatban lévő program verziószámok"), this);
    List2 = new mygrid(this);
    List2->setObjectName(QStringLiteral("List2"));
    plainList(List2);
    chkCsakazAktivak = new mycheckbox(QStringLiteral("Csak az aktívak"), this);
    chkCsakazAktivak->setObjectName(QStringLiteral("chkCsakazAktivak"));
    cmdLoginInfoTorlese = new mycommandbutton(QStringLiteral("A 30 napnál régebbiek törlése"), this);
    cmdLoginInfoTorlese->setObjectName(QStringLiteral("cmdLoginInfoTorlese"));
    cmdLoginInfoTorlese->setAutoDefault(false);
    // Both stay hidden until opening() has compared the staff level with kEditingLevel.
    Mycheckbox1->hide();
    cmdMentes->hide();

    // Belongs to the screen and is bound once; each refill loads rows into this same cursor, so
    // List2 needs no new binding.
    logins_ = new cursor::Cursor("login_list", loginColumns(), this);
    cursor::CursorModel *model = List2->bind(logins_);
    List2->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < int(std::size(kLoginWidths)); ++i)
        model->setWidth(i, kLoginWidths[i]);

    auto *versionsColumn = new QVBoxLayout;
    versionsColumn->addWidget(Label1);
    versionsColumn->addWidget(List1, 1);
    auto *descriptionColumn = new QVBoxLayout;
    descriptionColumn->addWidget(Label2);
    descriptionColumn->addWidget(Edit1, 1);
    auto *edits = new QHBoxLayout;
    edits->addWidget(Mycheckbox1);
    edits->addStretch();
    edits->addWidget(cmdMentes);
    descriptionColumn->addLayout(edits);
    auto *top = new QHBoxLayout;
    top->addLayout(versionsColumn, 1);
    top->addLayout(descriptionColumn, 2);
    auto *bottomButtons = new QHBoxLayout;
    bottomButtons->addWidget(chkCsakazAktivak);
    bottomButtons->addStretch();
    bottomButtons->addWidget(cmdLoginInfoTorlese);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(Label3);
    layout->addWidget(List2, 1);
    layout->addLayout(bottomButtons);

    connect(chkCsakazAktivak, &QCheckBox::toggled, this, [this] { fill_login_list(); });
    connect(cmdLoginInfoTorlese, &QPushButton::clicked, this, &valtozasok::torles);
    // clicked comes only from the user. showVersion sets the checkbox too, and with toggled in
    // place of clicked, merely moving to another version could write to the cursor.
    connect(Mycheckbox1, &QCheckBox::clicked, this, [this](bool on) {
        cursor::Cursor *c = versions();
        if (c && c->record() >= 0)
            guard(QStringLiteral("VALTOZASOK.KOTELEZO"), [&] { c->setField("critical", Cell(on)); });
    });
    // An edited description stays in the box alone until this button is pressed, and showVersion
    // replaces the box's text when another version becomes current. The text goes to the row that
    // is current at the click.
    connect(cmdMentes, &QPushButton::clicked, this, [this] {
        cursor::Cursor *c = versions();
        if (c && c->record() >= 0)
            guard(QStringLiteral("VALTOZASOK.MENTES"), [&] {
                c->setField("description", Cell(Edit1->toPlainText().toStdString()));
            });
    });
}

// finish() is called here because in the base class's destructor a virtual call would no longer
// reach this class's closing().
valtozasok::~valtozasok() { finish(); }

bool valtozasok::opening() {
    if (globals().alk_jog == 1)
        return false;  // no message
    catables *m = tool();
    if (!m)
        return false;
    m->open_versions();
    // closing() does nothing while this is false, so an opening refused above neither closes the
    // versions table nor shows the toolbar.
    opened_ = true;
    if (cursor::Cursor *c = versions()) {
        cursor::CursorModel *model = List1->bind(c);
        List1->setSelectionBehavior(QAbstractItemView::SelectRows);
        // All the bound columns but build and actual_date are hidden. A grid column's number need
        // not be the cursor's, so boundColumn translates it before the name is read.
        for (int g = 0; g < model->gridColumnCount(); ++g) {
            const std::string &name = c->column(model->boundColumn(g)).name;
            model->setHidden(g, name != "build" && name != "actual_date");
            if (name == "build")
                model->setWidth(g, 60);
        }
        List1->horizontalHeader()->setStretchLastSection(true);
        connect(c, &cursor::Cursor::currentChanged, this, [this] { showVersion(); });
        c->goBottom();
        // Called directly as well, so the boxes are set even if goBottom changes no current row,
        // as with an empty cursor.
        showVersion();
    }
    fill_login_list();
    const bool editing = globals().alk_jog >= kEditingLevel;
    cmdMentes->setVisible(editing);
    Mycheckbox1->setVisible(editing);
    extendGlassFrame(*this);
    // closing() brings the toolbar back.
    hide_toolbar();
    List1->setFocus();
    return true;
}

void valtozasok::showVersion() {
    cursor::Cursor *c = versions();
    // A missing cursor and a cursor without a current row both end up as -1, and both empty the
    // boxes.
    const int r = c ? c->record() : -1;
    if (r < 0) {
        Edit1->clear();
        Mycheckbox1->setChecked(false);
        return;
    }
    const Cell d = c->value(r, c->requireColumn("description"));
    Edit1->setPlainText(d.isNull() ? QString() : QString::fromStdString(d.toString()));
    // The mark can arrive as a Bool or as a number. A number other than 0 ticks the box; 0, or a
    // value that gives no number, leaves it clear.
    const Cell critical = c->value(r, c->requireColumn("critical"));
    Mycheckbox1->setChecked(critical.type() == CellType::Bool ? critical.boolean()
                                                               : critical.toInt64().value_or(0) != 0);
}

void valtozasok::fill_login_list() {
    // beginLoad and endLoad stand outside the guarded part, so the load is also ended when that
    // part stops early.
    logins_->beginLoad();
    guard(QStringLiteral("VALTOZASOK.FILL_LOGIN_LIST"), [this] {
        ado::Connection *conn = globals().poconn.get();
        // This return leaves only the lambda: endLoad and the column widths below still follow.
        if (!conn)
            return;
        const ado::Recordset rs =
            conn->query(chkCsakazAktivak->isChecked() ? kActiveLogins : kLogins);
        // The first row shows the field names, because plainList hides the grid's own header. With
        // the five fields of the queries, the first five cells get names and the sixth keeps its
        // empty text.
        std::vector<Cell> row(kLoginColumns, Cell(std::string()));
        for (std::size_t i = 0; i < rs.columnCount() && i < row.size(); ++i)
            row[i] = Cell(rs.columns()[i].name);
        logins_->loadRow(row.data());
        for (std::size_t r = 0; r < rs.rowCount(); ++r) {
            // The one row buffer serves all records, so it is emptied first; otherwise a cell that
            // the result does not reach would keep what it held before. The loop stops at the
            // shorter of the result and the row, so a seventh field would be dropped.
            std::fill(row.begin(), row.end(), Cell(std::string()));
            for (std::size_t i = 0; i < rs.columnCount() && i < row.size(); ++i)
                row[i] = Cell(cutils::ToString(rs.at(r, i), false, true).value_or(QString())
                                  .toStdString());
            logins_->loadRow(row.data());
        }
    });
    logins_->endLoad();
    logins_->goTop();
    // The widths of the list, or wider where a value needs it (nothing is cut off).
    List2->setWordWrap(false);
    List2->resizeColumnsToContents();
    // The measured width counts only when it is larger: a verzio column that needs 45 keeps its
    // 60, and one that needs 90 gets 90.
    for (int i = 0; i < int(std::size(kLoginWidths)); ++i)
        List2->setColumnWidth(i, std::max(kLoginWidths[i], List2->columnWidth(i)));
}

void valtozasok::torles() {
    // Without a table manager nothing is deleted, and the list is just read again.
    if (catables *m = tool())
        m->execute_sql_command(deleteOldLogins());
    fill_login_list();  // what the view holds now, after a failure too
}

void valtozasok::closing() {
    if (!opened_)
        return;
    // The grid lets go of the cursor before close_versions ends it, so that List1 is not left
    // bound to a cursor that is gone. logins_ needs no such step, as it lives as long as the
    // screen.
    List1->bind(nullptr);
    if (catables *m = tool())
        guard(QStringLiteral("VALTOZASOK.DESTROY"), [m] { m->close_versions(); });
    show_toolbar();
}

} // namespace tez
