#include "forms/cuccok.h"

#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "forms/itemscreens.h"
#include "platform/cursor/registry.h"

#include <QChar>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>
#include <memory>
#include <string>

namespace tez {

namespace {

constexpr const char *kCatalogue = "cTITEMCHART";

tgame_tables &game() { return *globals().catgame_tables; }

// The upper case of one character (the simple mapping), the Latin letters through a table
// so that a search over many names stays a table look-up per character.
char32_t upper(char32_t c) {
    if (c < 0x80)
        return c >= U'a' && c <= U'z' ? c - 0x20 : c;
    static const auto table = [] {
        std::array<char32_t, 0x250> t{};
        for (char32_t i = 0; i < t.size(); ++i)
            t[i] = QChar::toUpper(i);
        return t;
    }();
    return c < table.size() ? table[c] : QChar::toUpper(c);
}

// UTF-8 into upper-case characters; a byte that starts no valid sequence stands for itself.
void foldInto(std::string_view s, std::u32string &out) {
    out.clear();
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        const unsigned char b = *p;
        char32_t c = b;
        int extra = 0;
        if (b >= 0xC2 && b <= 0xDF) { c = b & 0x1F; extra = 1; }
        else if (b >= 0xE0 && b <= 0xEF) { c = b & 0x0F; extra = 2; }
        else if (b >= 0xF0 && b <= 0xF4) { c = b & 0x07; extra = 3; }
        if (extra && end - p > extra) {
            bool ok = true;
            for (int k = 1; k <= extra; ++k)
                ok = ok && (p[k] & 0xC0) == 0x80;
            if (ok) {
                for (int k = 1; k <= extra; ++k)
                    c = (c << 6) | (p[k] & 0x3F);
                p += extra;
            } else {
                c = b;
            }
        } else {
            c = b;
        }
        ++p;
        out.push_back(upper(c));
    }
}

// Whether a text of ASCII letters holds the ASCII needle (already in upper case).
bool asciiContains(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size())
        return false;
    const char first = needle[0];
    const std::size_t last = hay.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        char h = hay[i];
        if (h >= 'a' && h <= 'z') h = char(h - 0x20);
        if (h != first)
            continue;
        std::size_t k = 1;
        for (; k < needle.size(); ++k) {
            char x = hay[i + k];
            if (x >= 'a' && x <= 'z') x = char(x - 0x20);
            if (x != needle[k])
                break;
        }
        if (k == needle.size())
            return true;
    }
    return false;
}

bool isAscii(std::string_view s) {
    for (const char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

} // namespace

cursor::Predicate cuccok::nameFilter(const cursor::Cursor &c, const QString &text) {
    const int col = c.requireColumn("szNAME");
    struct Needle {
        std::u32string folded;
        std::string ascii;  // the same in upper-case ASCII, when it is ASCII
        std::u32string buffer;
    };
    auto n = std::make_shared<Needle>();
    const QByteArray utf8 = text.toUtf8();
    foldInto(std::string_view(utf8.constData(), std::size_t(utf8.size())), n->folded);
    if (isAscii(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
        for (const char32_t ch : n->folded)
            n->ascii.push_back(char(ch));
    return [col, n](const cursor::Cursor &cur, int record) {
        const std::string_view name = cur.textValue(record, col);
        if (!n->ascii.empty() && isAscii(name))
            return asciiContains(name, n->ascii);
        foldInto(name, n->buffer);
        return n->buffer.find(n->folded) != std::u32string::npos;
    };
}

cuccok::cuccok(QWidget *parent, const std::optional<QString> &where)
    : GameScreen(QStringLiteral("cuccok"), QStringLiteral("Cuccok"), QStringLiteral("tools.png"),
                 parent),
      where_(where) {
    resize(1100, 640);
    g = new mygrid(this);
    g->setObjectName(QStringLiteral("g"));
    g->setWordWrap(false);
    lblKereses = new mylabel(QStringLiteral("Keresés névre:"), this);
    lblKereses->setObjectName(QStringLiteral("Label2"));
    txtKereses = new mytextbox(this);
    txtKereses->setObjectName(QStringLiteral("txtKereses"));
    txtKereses->setVisibleLength(30);
    lblKereses->setBuddy(txtKereses);
    hints = itemHintLabels(this, 3);
    cmdBezaras = closeButton();

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(lblKereses);
    searchRow->addWidget(txtKereses);
    searchRow->addStretch();
    auto *bottom = new QHBoxLayout;
    auto *lines = new QVBoxLayout;
    for (mylabel *l : hints)
        lines->addWidget(l);
    bottom->addLayout(lines, 1);
    bottom->addWidget(cmdBezaras, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header());
    layout->addLayout(searchRow);
    layout->addWidget(g, 1);
    layout->addLayout(bottom);

    connect(txtKereses, &QLineEdit::returnPressed, this, &cuccok::search);
    setTabOrder(txtKereses, g);
    setTabOrder(g, cmdBezaras);
}

bool cuccok::openSteps() {
    loadcuccok(where_);
    setupGridExtension(g);
    txtKereses->setFocus();
    return true;
}

void cuccok::loadcuccok(const std::optional<QString> &param) {
    if (param) {
        // Closing first makes the clause count even when a catalogue is open: opening an
        // open cursor loads nothing.
        g->bind(nullptr);
        game().close_TITEMCHART();
        game().open_TITEMCHART(*param);
    } else if (!cursors().isOpen(kCatalogue)) {
        game().open_TITEMCHART();
        close_item_table = true;
    }
    cursor::Cursor *c = cursors().find(kCatalogue);
    if (!c)
        return;
    cursor::CursorModel *m = g->bind(c);
    m->setColumnReadOnly(0, true);
    m->setWidth(3, 280);  // the names whole
    const char *captions[] = {"ID", "Típus", "Fajta", "Név"};
    for (int i = 0; i < 4 && i < m->gridColumnCount(); ++i)
        m->setCaption(i, QString::fromUtf8(captions[i]));
    g->setReadOnly(globals().alk_jog < 4);
    if (param)
        close_item_table = true;
}

void cuccok::search() {
    filter = txtKereses->text().trimmed();
    cursor::Cursor *c = cursors().find(kCatalogue);
    if (!c)
        return;
    if (filter.isEmpty())
        c->clearFilter();
    else
        c->setFilter(nameFilter(*c, filter));
    g->viewport()->update();
}

void cuccok::closeSteps() {
    if (close_item_table) {
        g->bind(nullptr);
        game().close_TITEMCHART();
    }
}

} // namespace tez
