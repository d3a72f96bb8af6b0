#include "forms/cuccok.h"

#include "classes/catalog.h"
#include "classes/condition.h"
#include "classes/globals.h"
#include "classes/tgame_tables.h"
#include "forms/itemscreens.h"
#include "platform/cursor/registry.h"

#include <QChar>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tez {

namespace {

constexpr const char *kCatalogue = "cTITEMCHART";

tgame_tables &game() { return *globals().catgame_tables; }

// The upper case of one character (the simple mapping), the Latin letters through a table
// so that a search over many names stays a table look-up per character.
constexpr std::size_t kTable = 0x250;

char32_t upper(char32_t c) {
    if (c < 0x80)
        return c >= U'a' && c <= U'z' ? c - 0x20 : c;
    static const auto table = [] {
        std::array<char32_t, kTable> t{};
        for (char32_t i = 0; i < t.size(); ++i)
            t[i] = QChar::toUpper(i);
        return t;
    }();
    return c < table.size() ? table[c] : QChar::toUpper(c);
}

// A byte that starts no valid UTF-8 sequence: a character no search text holds.
constexpr char32_t kNoCharacter = 0x110000;

// The character at p (before end) and its length in bytes.
struct Decoded {
    char32_t c;
    int length;
};
inline Decoded decode(const unsigned char *p, const unsigned char *end) {
    const unsigned char b = *p;
    if (b < 0x80)
        return {b, 1};
    int extra = 0;
    char32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) { c = b & 0x1F; extra = 1; }
    else if (b >= 0xE0 && b <= 0xEF) { c = b & 0x0F; extra = 2; }
    else if (b >= 0xF0 && b <= 0xF4) { c = b & 0x07; extra = 3; }
    if (!extra || end - p <= extra)
        return {kNoCharacter, 1};
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return {kNoCharacter, 1};
        c = (c << 6) | (p[k] & 0x3F);
    }
    return {c, extra + 1};
}

// The case-blind search of one text in names stored as UTF-8. The names are not decoded as a
// whole: the forms of the text's first character (its capital, its small letter...) are
// looked for as bytes, and only where one stands are the following characters compared.
class NameSearch {
public:
    explicit NameSearch(const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        const auto *p = reinterpret_cast<const unsigned char *>(utf8.constData());
        const auto *end = p + utf8.size();
        std::vector<char32_t> folded;
        while (p < end) {
            const Decoded d = decode(p, end);
            folded.push_back(upper(d.c));
            p += d.length;
        }
        if (folded.empty())
            return;
        rest_.assign(folded.begin() + 1, folded.end());
        // Every character whose capital is the first one, as UTF-8.
        std::vector<char32_t> forms = {folded[0], char32_t(QChar::toLower(folded[0]))};
        for (char32_t c = 0; c < kTable; ++c)
            if (upper(c) == folded[0])
                forms.push_back(c);
        for (char32_t c : forms) {
            const QByteArray b = QString::fromUcs4(&c, 1).toUtf8();
            if (b.isEmpty() || b.size() > 4)
                continue;
            Form f;
            f.length = int(b.size());
            for (int k = 0; k < f.length; ++k)
                f.bytes[std::size_t(k)] = static_cast<unsigned char>(b[k]);
            if (std::find(forms_.begin(), forms_.end(), f) == forms_.end())
                forms_.push_back(f);
        }
    }

    bool in(std::string_view name) const {
        const auto *begin = reinterpret_cast<const unsigned char *>(name.data());
        const auto *end = begin + name.size();
        for (const Form &f : forms_) {
            const unsigned char *p = begin;
            while (end - p >= f.length) {
                p = static_cast<const unsigned char *>(std::memchr(p, f.bytes[0], std::size_t(end - p)));
                if (!p)
                    break;
                if (end - p >= f.length && std::equal(f.bytes.begin() + 1, f.bytes.begin() + f.length, p + 1) &&
                    restAt(p + f.length, end))
                    return true;
                ++p;
            }
        }
        return false;
    }

private:
    struct Form {
        std::array<unsigned char, 4> bytes{};
        int length = 0;
        bool operator==(const Form &o) const { return length == o.length && bytes == o.bytes; }
    };

    bool restAt(const unsigned char *q, const unsigned char *end) const {
        for (const char32_t want : rest_) {
            if (q >= end)
                return false;
            if (*q < 0x80) {  // the usual case, without the decoder
                const char32_t c = *q >= 'a' && *q <= 'z' ? char32_t(*q - 0x20) : char32_t(*q);
                if (c != want)
                    return false;
                ++q;
                continue;
            }
            const Decoded d = decode(q, end);
            if (upper(d.c) != want)
                return false;
            q += d.length;
        }
        return true;
    }

    std::vector<Form> forms_;     // the first character's forms
    std::vector<char32_t> rest_;  // the other characters, in capitals
};

} // namespace

cursor::Predicate cuccok::nameFilter(const cursor::Cursor &c, const QString &text) {
    const int col = c.requireColumn("szNAME");
    auto search = std::make_shared<const NameSearch>(text);
    return [col, search](const cursor::Cursor &cur, int record) {
        return search->in(cur.textValue(record, col));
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
    tabChain({txtKereses, g, cmdBezaras});
}

bool cuccok::openSteps() {
    if (!loadcuccok(where_))
        return false;
    setupGridExtension(g);
    txtKereses->setFocus();
    return true;
}

bool cuccok::loadcuccok(const std::optional<QString> &param) {
    if (param) {
        // A text that is no condition of the language is refused before the caller's
        // catalogue is touched.
        const catalog::TableInfo *chart = catalog::find(catalog::Database::TGame, "TITEMCHART");
        const condition::Parsed p = condition::parse(*param, *chart);
        if (!p.ok()) {
            ui::message(p.error, ui::Icon::Exclamation);
            return false;
        }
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
        return true;
    cursor::CursorModel *m = g->bind(c);
    m->setColumnReadOnly(0, true);
    m->setWidth(3, 280);  // the names whole
    const char *captions[] = {"ID", "Típus", "Fajta", "Név"};
    for (int i = 0; i < 4 && i < m->gridColumnCount(); ++i)
        m->setCaption(i, QString::fromUtf8(captions[i]));
    widenToCaptions(*g);  // the other columns are headed by their field names
    g->setReadOnly(globals().alk_jog < 4);
    if (param)
        close_item_table = true;
    return true;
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
