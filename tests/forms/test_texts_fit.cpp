// Every screen, opened on the embedded default as its menu or its caller opens it: no label,
// button or grid header shows a text wider than its control (the font's metrics against the
// control's contents rectangle), and no label cuts the accents of its capitals.
#include "common/widgets.h"
#include "gamefixture.h"

#include "classes/screens.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTableView>

using namespace tez;
using gametest::GameScreenTest;

namespace {

// Windows open no larger than the screen: the screens are looked at on the smallest screen
// they are laid out for (1366x768), not on the offscreen platform's own 800x600 one.
const bool kLaptopScreen = [] {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return false;
    static const QByteArray config = QDir::temp().filePath(QStringLiteral("tez_texts_fit_screen.json")).toLocal8Bit();
    QFile f(QString::fromLocal8Bit(config));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    return true;
}();

TEZ_TEST_QAPPLICATION("test_texts_fit");

// How far the accents of the capitals in a line reach above the font's ascent.
int accentsAboveAscent(const QFontMetrics &fm, const QString &line) {
    return std::max(0, -fm.boundingRect(line).top() - fm.ascent());
}

QString withoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// What of a screen does not fit, one line each ("" when everything does).
QStringList whatIsCut(QWidget &screen) {
    QStringList cut;
    for (QLabel *l : screen.findChildren<QLabel *>()) {
        if (!l->isVisible() || l->text().isEmpty() || l->wordWrap() ||
            l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            continue;
        const QFontMetrics fm = l->fontMetrics();
        const QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const QString text = l->buddy() ? withoutMnemonic(l->text()) : l->text();
        const QStringList lines = text.split(u'\n');
        int wide = 0;
        for (const QString &line : lines) wide = std::max(wide, fm.horizontalAdvance(line));
        if (wide > r.width())
            cut << QStringLiteral("label %1 \"%2\": %3 px in %4").arg(l->objectName(), text).arg(wide).arg(r.width());
        // A label that lets its text be selected draws it as a document, which cuts whatever
        // reaches above the first line; a plain one centres the lines in its height.
        const bool document = l->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        const int room = document ? 0 : (r.height() - int(lines.size()) * fm.height()) / 2;
        const int above = accentsAboveAscent(fm, lines.first());
        if (above > room)
            cut << QStringLiteral("label %1 \"%2\": accents %3 px above, room %4").arg(l->objectName(), text).arg(above).arg(room);
    }
    for (QPushButton *b : screen.findChildren<QPushButton *>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        if (b->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b);
        int wide = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width() + 2 * margin;
        if (!b->icon().isNull())
            wide += b->iconSize().width() + 4;
        if (wide > contents.width())
            cut << QStringLiteral("button %1 \"%2\": %3 px with its margins in %4")
                       .arg(b->objectName(), b->text()).arg(wide).arg(contents.width());
    }
    for (QCheckBox *c : screen.findChildren<QCheckBox *>()) {
        if (!c->isVisible() || c->text().isEmpty())
            continue;
        QStyleOptionButton opt;
        opt.initFrom(c);
        opt.text = c->text();
        const QRect contents = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
        const int wide = c->fontMetrics().size(Qt::TextShowMnemonic, c->text()).width();
        if (wide > contents.width())
            cut << QStringLiteral("check box %1 \"%2\": %3 px in %4").arg(c->objectName(), c->text()).arg(wide).arg(contents.width());
    }
    for (QTableView *v : screen.findChildren<QTableView *>()) {
        QHeaderView *h = v->horizontalHeader();
        if (!v->isVisible() || !v->model() || h->isHidden())
            continue;
        QFont bold = h->font();
        bold.setBold(true);  // the current column's header
        for (int s = 0; s < h->count(); ++s) {
            if (h->isSectionHidden(s) || (h->stretchLastSection() && h->visualIndex(s) == h->count() - 1))
                continue;
            QStyleOptionHeader opt;
            opt.initFrom(h);
            opt.section = s;
            opt.text = v->model()->headerData(s, Qt::Horizontal).toString();
            opt.icon = qvariant_cast<QIcon>(v->model()->headerData(s, Qt::Horizontal, Qt::DecorationRole));
            opt.fontMetrics = QFontMetrics(bold);
            if (opt.text.isEmpty())
                continue;
            const int wide = h->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), h).width();
            if (wide > h->sectionSize(s))
                cut << QStringLiteral("%1 header \"%2\": %3 px in %4")
                           .arg(v->objectName(), opt.text).arg(wide).arg(h->sectionSize(s));
        }
    }
    return cut;
}

class TextsFitTest : public GameScreenTest {};

TEST_F(TextsFitTest, NoScreenCutsALabelAButtonOrAHeader) {
    if (kLaptopScreen) {
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
    }
    struct Screen {
        const char *name;
        std::vector<Cell> args;
    };
    // Each screen as its menu or caller opens it; the child screens on a row of the demo.
    const Screen screens_[] = {
        {"fiokok", {}},
        {"karakterek", {}},
        {"hatizsak", {Cell(std::int32_t(1))}},
        {"hatizsak_hk", {Cell(std::int32_t(1))}},
        {"hatasok", {Cell(std::int32_t(1))}},
        {"kereskedok", {}},
        {"cuccok", {Cell(std::string())}},
        {"szornyek", {}},
        {"chat", {}},
        {"parameterek", {}},
        {"alap", {}},
        {"jelszo_modositas", {}},
        {"alkalmazott_kezeles", {}},
        {"valtozasok", {}},
        {"hibak", {}},
        {"sql_connection", {}},
    };
    for (int level : {3, 5}) {
        for (const Screen &s : screens_) {
            SCOPED_TRACE(testing::Message() << s.name << " at level " << level);
            logIn(level);
            bool shown = false;
            QStringList cut;
            port.onModal([&](QDialog &d) {
                if (d.objectName() != QLatin1String(s.name))
                    return int(QDialog::Rejected);
                shown = true;
                d.show();
                QApplication::processEvents();
                cut = whatIsCut(d);
                return int(QDialog::Rejected);
            });
            screens().open(QString::fromLatin1(s.name), s.args);
            port.onModal({});
            if (level == 5) {
                EXPECT_TRUE(shown);
            }
            EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
            for (const char *c : {"cTITEMTABLE", "cTCASHITEMCABINETTABLE", "cTPETTABLE"})
                if (cursors().isOpen(c)) cursors().close(c);
        }
    }
}

} // namespace
