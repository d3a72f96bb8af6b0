#include "programs/menu_epites.h"

#include "classes/catalog.h"
#include "classes/cutils.h"
#include "classes/errors.h"
#include "classes/globals.h"
#include "controls/mainwindow.h"
#include "platform/cursor/registry.h"
#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QShortcut>
#include <QStyle>

#include <algorithm>

namespace tez {

namespace {

const QString kMenuFo = QStringLiteral("menu_fo");
const QString kMenuAl = QStringLiteral("menu_al");
constexpr const char *kPadProperty = "tezMenuPad";

QString textOf(const cursor::Cursor &c, int record, const char *column) {
    const int col = c.requireColumn(column);
    const Cell v = c.value(record, col);
    return v.isNull() ? QString() : trimBlanks(QString::fromStdString(v.toString()));
}

std::int64_t numberOf(const cursor::Cursor &c, int record, const char *column) {
    return c.value(record, c.requireColumn(column)).toInt64().value_or(0);
}

// The numeric value of a text as its leading digits give it (none: 0).
int leadingNumber(const QString &s) {
    const QString t = s.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    while (i < t.size() && t[i].isDigit())
        ++i;
    return t.left(i).toInt();
}

struct Pad {
    std::int64_t id = 0;
    QString menupad, nev, billentyu;
    QMenu *menu = nullptr;
};

struct Bar {
    std::int64_t mainId = 0;
    int number = 0;
    QString menubar, nev, billentyu, ikon, parancs;
};

void failureMessage(const QString &line, const QString &error) {
    ui::message(QStringLiteral("Hiba a parancs végrehajtása közben: ") + u'\n' + line + u'\n' + error,
                ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("HIBA"));
}

} // namespace

std::optional<QKeySequence> menuKey(const QString &billentyu) {
    const QString t = billentyu.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QKeySequence k = QKeySequence::fromString(t, QKeySequence::PortableText);
    if (k.isEmpty() || k[0].key() == Qt::Key_unknown)
        return std::nullopt;
    return k;
}

std::optional<QIcon> menuPicture(const QString &ikon, QString *why) {
    const QString t = ikon.trimmed();
    if (why)
        *why = QStringLiteral("A kép nem található: %1").arg(t);
    if (t.isEmpty())
        return std::nullopt;
    if (t.startsWith(u'_')) {
        QString name = t.mid(1);
        if (!name.startsWith(QLatin1String("SP_"), Qt::CaseInsensitive))
            name.prepend(QLatin1String("SP_"));
        const QMetaEnum e = QMetaEnum::fromType<QStyle::StandardPixmap>();
        for (int i = 0; i < e.keyCount(); ++i)
            if (name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0)
                return QApplication::style()->standardIcon(QStyle::StandardPixmap(e.value(i)));
        return std::nullopt;
    }
    // Rows written on Windows separate folders with "\", which is no separator elsewhere.
    QString relative = t;
    relative.replace(u'\\', u'/');
    // Menu rows are data of the tool database: a picture is read from the program folder
    // only. No absolute path, no "\\host\share" (which Windows would fetch over the network
    // at every menu build), no drive, stream or resource (":"), no "..".
    const bool inside = !relative.startsWith(u'/') && !QDir::isAbsolutePath(relative) &&
                        !relative.contains(u':') &&
                        !relative.split(u'/').contains(QStringLiteral(".."));
    if (!inside) {
        if (why)
            *why = QStringLiteral("A kép csak a program mappájából tölthető be: %1").arg(t);
        return std::nullopt;
    }
    const QString path = QDir(programFolder()).absoluteFilePath(relative);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QIcon icon(path);
    if (icon.isNull() || icon.availableSizes().isEmpty())
        return std::nullopt;
    if (why)
        why->clear();
    return icon;
}

QString menuPrompt(const QString &nev) {
    QString s = trimBlanks(nev);
    // Prompts carried over from the earlier program mark their hot letter with "\<"; in
    // those a plain "&" is a character. Any other prompt is in Qt's notation already.
    if (!s.contains(QLatin1String("\\<")))
        return s;
    s.replace(u'&', QLatin1String("&&"));
    s.replace(QLatin1String("\\<"), QLatin1String("&"));
    return s;
}

void menu_epites(QMenuBar &bar, const ToolData &data, const parancs::Targets &targets) {
    // 1-2: nothing open, an empty visible menu bar.
    data.closeAll();
    bar.clear();
    // clear() only takes the pads off the bar: their popups, bars and keys go with them.
    for (QMenu *m : bar.findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        if (m->property(kPadProperty).toBool())
            delete m;
    for (QShortcut *s : bar.findChildren<QShortcut *>(QStringLiteral("padKey")))
        delete s;
    bar.setVisible(true);

    const QString jog = cutils::ToString(Cell(std::int32_t(globals().alk_jog))).value_or(QString());
    // 3-4: the allowed pads and bars.
    if (!data.query(QStringLiteral("SELECT * FROM menu_main WHERE jog<=") + jog +
                        QStringLiteral(" order by id"),
                    kMenuFo, {})) {
        ui::message(QStringLiteral("A főmenü nem építhető fel!"), ui::Icon::Exclamation);
        return;
    }
    if (!data.query(QStringLiteral("SELECT * FROM menu_sub WHERE jog<=") + jog +
                        QStringLiteral(" order by main_id, menubar"),
                    kMenuAl, {})) {
        data.closeTable(kMenuFo);
        ui::message(QStringLiteral("A menüpontok nem építhetők fel!"), ui::Icon::Exclamation);
        return;
    }

    std::vector<Pad> pads;
    std::vector<Bar> bars;
    const bool read = guard(QStringLiteral("MENU_EPITES"), [&] {
        const cursor::Cursor &fo = cursor::registry().get(kMenuFo.toStdString());
        for (int p = 0; p < fo.count(); ++p) {
            const int r = fo.recordAt(p);
            pads.push_back({numberOf(fo, r, "id"), textOf(fo, r, "menupad"), textOf(fo, r, "nev"),
                            textOf(fo, r, "billentyu"), nullptr});
        }
        std::stable_sort(pads.begin(), pads.end(), [](const Pad &a, const Pad &b) { return a.id < b.id; });
        // 5: the bars of the allowed pads, by pad and the numeric value of menubar.
        const cursor::Cursor &al = cursor::registry().get(kMenuAl.toStdString());
        const int alkJog = globals().alk_jog;
        for (int p = 0; p < al.count(); ++p) {
            const int r = al.recordAt(p);
            const std::int64_t mainId = numberOf(al, r, "main_id");
            if (numberOf(al, r, "jog") > alkJog)
                continue;
            if (std::none_of(pads.begin(), pads.end(), [&](const Pad &x) { return x.id == mainId; }))
                continue;
            Bar b;
            b.mainId = mainId;
            b.menubar = textOf(al, r, "menubar");
            b.number = leadingNumber(b.menubar);
            b.nev = textOf(al, r, "nev");
            b.billentyu = textOf(al, r, "billentyu");
            b.ikon = textOf(al, r, "ikon");
            b.parancs = textOf(al, r, "parancs");
            bars.push_back(std::move(b));
        }
        std::stable_sort(bars.begin(), bars.end(), [](const Bar &a, const Bar &b) {
            return a.mainId != b.mainId ? a.mainId < b.mainId : a.number < b.number;
        });
    });
    data.closeTable(kMenuAl);
    data.closeTable(kMenuFo);
    if (!read)
        return;
    // 6: no allowed bar, no menu.
    if (bars.empty()) {
        ui::message(QStringLiteral("A menü nem építhető fel!"), ui::Icon::Exclamation);
        return;
    }

    // 7: the pads, each with its popup.
    for (Pad &pad : pads) {
        guard(QStringLiteral("MENU_EPITES"), [&] {
            pad.menu = bar.addMenu(menuPrompt(pad.nev));
            pad.menu->setObjectName(pad.menupad);
            pad.menu->setProperty(kPadProperty, true);
            if (!pad.billentyu.isEmpty()) {
                const auto key = menuKey(pad.billentyu);
                if (!key)
                    throw AppError(errnum::kOther, QStringLiteral("Ismeretlen billentyű: %1").arg(pad.billentyu).toStdString());
                // Alt with the prompt's hot letter opens the pad already; a second shortcut
                // on the same key would make both ambiguous and neither would fire.
                if (*key == QKeySequence::mnemonic(pad.menu->title()))
                    return;
                // The hot key opens the pad; no key text is shown.
                auto *sc = new QShortcut(*key, &bar);
                sc->setObjectName(QStringLiteral("padKey"));
                sc->setContext(Qt::WindowShortcut);
                QMenu *menu = pad.menu;
                QObject::connect(sc, &QShortcut::activated, &bar,
                                 [&bar, menu] { bar.setActiveAction(menu->menuAction()); });
            }
        });
    }

    // 8: the bars, each bound to its stored command.
    for (const Bar &b : bars) {
        auto pad = std::find_if(pads.begin(), pads.end(), [&](const Pad &x) { return x.id == b.mainId; });
        if (pad == pads.end() || !pad->menu)
            continue;  // its pad could not be built: the handler was told
        const QString definition =
            QStringLiteral("Menüpont: %1, menü: %2, felirat: %3, billentyű: %4, kép: %5")
                .arg(b.menubar, pad->menupad, b.nev, b.billentyu, b.ikon);
        std::optional<QKeySequence> key;
        std::optional<QIcon> icon;
        if (!b.billentyu.isEmpty() && !(key = menuKey(b.billentyu))) {
            failureMessage(definition, QStringLiteral("Ismeretlen billentyű: %1").arg(b.billentyu));
            continue;
        }
        QString pictureFault;
        if (!b.ikon.isEmpty() && !(icon = menuPicture(b.ikon, &pictureFault))) {
            failureMessage(definition, pictureFault);
            continue;
        }
        // Rows carried over from the earlier notation: "\-" is a separator line, and a
        // prompt led by "\" (not the hot-letter marker "\<") is a bar shown switched off.
        const QString shown = trimBlanks(b.nev);
        if (shown == QLatin1String("\\-")) {
            QAction *line = pad->menu->addSeparator();
            line->setObjectName(QStringLiteral("%1_%2").arg(pad->menupad, b.menubar));
            continue;
        }
        const bool switchedOff =
            shown.startsWith(u'\\') && !shown.startsWith(QLatin1String("\\<"));
        QAction *a = pad->menu->addAction(menuPrompt(switchedOff ? shown.mid(1) : b.nev));
        a->setObjectName(QStringLiteral("%1_%2").arg(pad->menupad, b.menubar));
        if (key) {
            a->setShortcut(*key);
            a->setShortcutVisibleInContextMenu(true);
        }
        if (icon)
            a->setIcon(*icon);
        if (switchedOff) {
            a->setEnabled(false);
            continue;
        }
        const parancs::Parsed parsed = parancs::parse(b.parancs);
        if (!parsed.ok()) {
            // A command that would be refused when chosen is not bound: the bar stays
            // visible, switched off, so that nothing silently does nothing.
            a->setEnabled(false);
            failureMessage(QStringLiteral("Menüpont: %1, menü: %2, parancs: %3")
                               .arg(b.menubar, pad->menupad, b.parancs),
                           parsed.error);
            continue;
        }
        QObject::connect(a, &QAction::triggered, &bar, [text = b.parancs, targets] {
            parancs::run(text, parancs::OnError::Handler, targets);
        });
    }
}

} // namespace tez
