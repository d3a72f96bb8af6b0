#include "forms/sql_connection.h"

#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/settings.h"
#include "platform/ado/connstring.h"
#include "platform/ui/ui.h"
#include "platform/value/error.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace tez {

namespace {

const QString kPort = QStringLiteral(",1433");

// Shows a field's text from its start, whatever its length.
void selectFromStart(QLineEdit *edit) {
    // Selected backwards, the text cursor ends at the start, so a long value is shown from
    // its beginning rather than its end.
    const int length = int(edit->text().size());
    edit->setSelection(length, -length);
}

// Selects a field's whole text when it gets the focus (after the click that gave it the
// focus has placed the cursor).
class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusIn)
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                QTimer::singleShot(0, edit, [edit] { selectFromStart(edit); });
        return false;
    }
};

// How many characters the fields show whole: a long host name with its port.
constexpr int kVisibleLength = 40;

} // namespace

ConnectionPresets ConnectionPresets::load() {
    return {programSetting(QStringLiteral("sql_connection/internet"),
                           QStringLiteral("sql.example.com")),
            programSetting(QStringLiteral("sql_connection/helyi"), QStringLiteral("localhost"))};
}

std::unique_ptr<sql_connection> sql_connection::create(ui::Port &port, IniOwner &ini,
                                                       bool lNenyiss, bool lEllenorzesNelkul,
                                                       const ConnectionPresets &presets,
                                                       QWidget *parent) {
    if (!lEllenorzesNelkul && globals().alk_jog < 3)
        return nullptr;  // refused without a word
    // A settings file that cannot be read goes to the error handler; the dialog then does
    // not open. Where there is no settings file yet, it starts a fresh record, so that a new
    // workstation can be set up from the dialog.
    if (!guard(QStringLiteral("SQL_CONNECTION.INIT"),
               [&ini, lNenyiss] { ini.open_for_editing(lNenyiss); }))
        return nullptr;
    return make<sql_connection>(port, ini, lNenyiss, presets, parent);
}

bool sql_connection::run(ui::Port &port, IniOwner &ini, bool lNenyiss, bool lEllenorzesNelkul,
                         QWidget *parent) {
    auto dialog = create(port, ini, lNenyiss, lEllenorzesNelkul, ConnectionPresets::load(), parent);
    if (!dialog)
        return false;
    return Screen::run(std::move(dialog), port);
}

sql_connection::sql_connection(ui::Port &port, IniOwner &ini, bool lNenyiss,
                               const ConnectionPresets &presets, QWidget *parent)
    : Screen(QStringLiteral("sql_connection"), QStringLiteral("SQL kapcsolat beállítása"),
             Frame::Fixed, parent),
      port_(port), ini_(ini), nenyiss_(lNenyiss), presets_(presets) {

    auto *grid = new QGridLayout(this);
    txtSQLip = addField(0, QStringLiteral("txtSQLip"), QStringLiteral("SQL kiszolgáló IP-je, port:"), 250);
    txtSQLuser = addField(1, QStringLiteral("txtSQLuser"), QStringLiteral("SQL felhasználónév:"), 10);
    txtSQLpassword = addField(2, QStringLiteral("txtSQLpassword"), QStringLiteral("Jelszó:"), 32);
    txtSQLpassword->setEchoMode(QLineEdit::Password);
    txtSQLpassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    txtProvider = addField(3, QStringLiteral("txtProvider"), QStringLiteral("Provider:"), 0);
    txtProvider->setText(QStringLiteral("SQLNCLI"));
    // The fields share one column: the server's width is everyone's.
    txtSQLip->setVisibleLength(kVisibleLength);
    grid->setColumnStretch(1, 1);

    cmdProfilok = new mycommandbutton(this);
    cmdProfilok->setObjectName(QStringLiteral("cmdProfilok"));
    cmdProfilok->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    cmdProfilok->setToolTip(QStringLiteral("Profilok"));
    grid->addWidget(cmdProfilok, 0, 2);

    auto *presetRow = new QHBoxLayout;
    cmd1Profil = new mycommandbutton(QStringLiteral("Internet"), this);
    cmd1Profil->setObjectName(QStringLiteral("cmd1Profil"));
    cmd3Profil = new mycommandbutton(QStringLiteral("Helyi kiszolgáló"), this);
    cmd3Profil->setObjectName(QStringLiteral("cmd3Profil"));
    presetRow->addWidget(cmd1Profil);
    presetRow->addWidget(cmd3Profil);
    presetRow->addStretch();
    grid->addLayout(presetRow, 4, 1, 1, 2);
    cmd1Profil->hide();
    cmd3Profil->hide();

    cmdMentes = new mycommandbutton(QStringLiteral("Menté&s"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));
    grid->addWidget(cmdMentes, 5, 1, 1, 2, Qt::AlignRight);

    // Enter in a field must not store the string by accident.
    for (auto *button : {cmdProfilok, cmd1Profil, cmd3Profil, cmdMentes})
        button->setAutoDefault(false);

    connect(cmdProfilok, &QPushButton::clicked, this, [this] {
        const bool show = cmd1Profil->isHidden();
        cmd1Profil->setVisible(show);
        cmd3Profil->setVisible(show);
    });
    // A profile names a SQL Server host, so it also selects a SQL Server provider: an
    // embedded database's provider with a server address would make a string that names
    // neither. A SQL Server provider already chosen stays.
    auto useProfile = [this](const QString &host) {
        txtSQLip->setText(host.trimmed() + kPort);
        if (!ado::isSqlServerProvider(txtProvider->text().trimmed().toStdString()))
            txtProvider->setText(QStringLiteral("SQLNCLI"));
    };
    connect(cmd1Profil, &QPushButton::clicked, this, [this, useProfile] { useProfile(presets_.internet); });
    connect(cmd3Profil, &QPushButton::clicked, this, [this, useProfile] { useProfile(presets_.helyi); });
    connect(cmdMentes, &QPushButton::clicked, this, &sql_connection::mentes);

    readSqlcs();
}

sql_connection::~sql_connection() {
    destroying_ = true;
    finish();
}

mytextbox *sql_connection::addField(int row, const QString &name, const QString &label,
                                     int maxLength) {
    auto *grid = static_cast<QGridLayout *>(layout());
    auto *edit = new mytextbox(this);
    edit->setObjectName(name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->installEventFilter(new SelectAllOnFocus(edit));
    connect(edit, &QLineEdit::editingFinished, edit, [edit] {
        const QString trimmed = edit->text().trimmed();
        if (trimmed != edit->text())
            edit->setText(trimmed);
    });
    auto *caption = new mylabel(label, this);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

void sql_connection::readSqlcs() {
    const SqlcsParts parts = parseSqlcs(ini_.record().sqlcs());
    // A stored value longer than its field's typing limit is shown whole, so that saving
    // never cuts it.
    auto put = [](QLineEdit *edit, const QString &value) {
        if (edit->maxLength() < value.size())
            edit->setMaxLength(int(value.size()));
        edit->setText(value);
        edit->setCursorPosition(0);  // a long value shows from its start
    };
    if (parts.hasProvider)
        put(txtProvider, parts.provider);
    put(txtSQLuser, parts.user);
    put(txtSQLpassword, parts.password);
    put(txtSQLip, parts.server);
}

void sql_connection::mentes() {
    const SqlcsParts parts{txtProvider->text(), txtSQLuser->text(), txtSQLpassword->text(),
                           txtSQLip->text(), true};
    try {
        IniRecord &rec = ini_.record();
        rec.setValue(QStringLiteral("sqlcs"), composeSqlcs(parts));
        // A new workstation's record: the game databases are on the same server.
        if (rec.isFresh())
            fillFreshGameStrings(rec, parts);
    } catch (const AppError &e) {
        // Refused (too long for the field, say): nothing is stored and the dialog stays.
        port_.message(QString::fromStdString(e.what()), ui::Icon::Exclamation, ui::Buttons::Ok,
                      QStringLiteral("HIBA"));
        return;
    }
    accept();
}

void sql_connection::closing() {
    // A failed write goes to the error handler; the record stays open with what was stored,
    // and the next close writes it.
    if (nenyiss_)
        return;
    if (!destroying_) {
        guard(QStringLiteral("SQL_CONNECTION.DESTROY"), [this] { ini_.close_ini(); });
    } else {
        try {
            ini_.close_ini();
        } catch (const AppError &) {
        }
    }
}

} // namespace tez
