/*
 * Checks a typed name and password against the staff rows while they are being typed.
 * `onUserChanged` picks the record, `onPasswordChanged` compares the digest with that record and
 * on a match fills the login globals, and `kulcs_rendben` then decides what Enter does and what
 * `run_belepes` returns. The name has to be entered before the password, since a change of name
 * starts no comparison. Access to the staff table goes through the functions in `Data`, so a
 * caller can supply others.
 */
#include "forms/belepes.h"

#include "classes/catables.h"
#include "classes/cutils.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "classes/md5.h"
#include "platform/cursor/registry.h"
#include "platform/ui/ui.h"

#include <QFormLayout>
#include <QKeyEvent>

namespace tez {

namespace {

constexpr const char *kCursor = "cusers";
constexpr int kVisibleLength = 24;

// Looked up by name on each use, so no pointer is held past the closing of the rows; null means
// they are not open.
cursor::Cursor *users() { return cursor::registry().find(kCursor); }

QString textAt(const cursor::Cursor &c, int record, const char *column) {
    const Cell v = c.value(record, c.requireColumn(column));
    return v.isNull() ? QString() : QString::fromStdString(v.toString());
}

} // namespace

// Each function fetches the manager when it runs, not when it is built, and does nothing if there
// is none.
belepes::Data belepes::toolData() {
    Data d;
    d.openUsers = [] {
        if (catables *m = globals().catables.get())
            m->open_users();
    };
    d.closeUsers = [] {
        if (catables *m = globals().catables.get())
            m->close_users();
    };
    d.login = [] {
        if (catables *m = globals().catables.get())
            m->login();
    };
    return d;
}

belepes::belepes(Data data, QWidget *parent)
    : Screen(QStringLiteral("belepes"), QStringLiteral("Belépés"), Frame::Fixed, parent),
      data_(std::move(data)) {

    auto *form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    Label1 = new mylabel(QStringLiteral("Felhasználói név:"), this);
    txtID = new mytextbox(this);
    txtID->setObjectName(QStringLiteral("txtID"));
    txtID->setMaxLength(50);
    Label2 = new mylabel(QStringLiteral("Jelszó:"), this);
    txtPassword = new mytextbox(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setMaxLength(50);
    txtPassword->setEchoMode(QLineEdit::Password);
    // Wide enough for a long user name and a long password to be read whole.
    txtID->setVisibleLength(kVisibleLength);
    txtPassword->setVisibleLength(kVisibleLength);
    form->addRow(Label1, txtID);
    form->addRow(Label2, txtPassword);
    cmdKilepes = new mycommandbutton(QStringLiteral("Kilépés"), this);
    cmdKilepes->setObjectName(QStringLiteral("cmdKilepes"));
    cmdKilepes->setAutoDefault(false);
    cmdKilepes->hide();

    // The filter sees a key press before the field does, which lets `eventFilter` take over Enter.
    txtID->installEventFilter(this);
    txtPassword->installEventFilter(this);
    connect(txtID, &QLineEdit::textChanged, this, &belepes::onUserChanged);
    connect(txtPassword, &QLineEdit::textChanged, this, &belepes::onPasswordChanged);

    // The staff rows in login_id order; the first of them is current.
    guard(QStringLiteral("BELEPES.INIT"), [this] {
        data_.openUsers();
        if (cursor::Cursor *c = users()) {
            c->addTag("login_id", "login_id");
            c->goTop();
            current_ = c->record();
        }
    });
}

void belepes::onUserChanged(const QString &text) {
    // Cleared before the search, so a name that matches no row leaves no record and a password
    // typed then is ignored.
    current_ = -1;
    cursor::Cursor *c = users();
    if (!c)
        return;
    const QString name = trimBlanks(text);
    for (int p = 0; p < c->count(); ++p) {
        const int r = c->recordAt(p);
        // Blanks are trimmed from the typed and the stored name alike, so column padding does not
        // prevent a match. The first match in list order wins.
        if (trimBlanks(textAt(*c, r, "login_id")) == name) {
            c->goToRecord(r);
            current_ = r;
            return;
        }
    }
}

void belepes::onPasswordChanged(const QString &text) {
    cursor::Cursor *c = users();
    if (text.isEmpty() || !c || current_ < 0)
        return;
    // This runs on every keystroke, so a mismatch is the normal state of a half-typed password and
    // gives no message.
    if (!cmd5::sameDigest(cmd5::digest(text), textAt(*c, current_, "password_hash")))
        return;
    const Cell level = c->value(current_, c->requireColumn("access_level"));
    // A level that is null or not a number counts as 0 and is treated as blocked.
    const std::int64_t jog = level.toInt64().value_or(0);
    if (jog <= 0) {
        ui::message(QStringLiteral("A felhasználó le van tiltva."), ui::Icon::Exclamation,
                    ui::Buttons::Ok, QStringLiteral("HIBA"));
        return;
    }
    Globals &g = globals();
    // The id and level are set before the flag that makes them count.
    g.alk_kod = int(c->value(current_, c->requireColumn("user_id")).toInt64().value_or(0));
    g.alk_jog = int(jog);
    g.kulcs_rendben = true;
}

bool belepes::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == txtID || watched == txtPassword) && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter in a field moves on to the next one, except in the password field once a
            // password was accepted: there it closes the dialog.
            if (watched == txtPassword && globals().kulcs_rendben)
                accept();
            else
                focusNextChild();
            // Consumes the key, so the dialog's own Enter handling does not run as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void belepes::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        // The dialog is finished as rejected before the program is asked to quit.
        done(QDialog::Rejected);
        quitProgram();
        return;
    }
    QDialog::keyPressEvent(e);
}

void belepes::closing() {
    // The record number means nothing once the rows are closed.
    current_ = -1;
    guard(QStringLiteral("BELEPES.DESTROY"), [this] { data_.closeUsers(); });
    // Reported after the rows are closed, and only for an accepted login; leaving by Esc without
    // one skips it.
    if (globals().kulcs_rendben) {
        try {
            data_.login();
        } catch (...) {
            // A failing login report is ignored: the staff member is logged in all the same.
        }
    }
}

bool run_belepes(belepes::Data data) {
    // Reset first, otherwise an earlier acceptance would let Enter close the dialog and would be
    // returned as this one's result.
    globals().kulcs_rendben = false;
    Screen::run(Screen::make<belepes>(std::move(data)));
    return globals().kulcs_rendben;
}

} // namespace tez
