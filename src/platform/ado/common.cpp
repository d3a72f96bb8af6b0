// Pieces both drivers share: declared types, wide characters, scrubbed messages.
#include "platform/ado/driver.h"

#include <cctype>
#include <charconv>

namespace tez::ado::detail {

namespace {

// A text shorter than the prefix gives false, since substr then yields fewer characters than p
// holds.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The numbers inside "(p[,s])" of a type name; -1 where absent, -2 for MAX.
void typeArgs(std::string_view t, int &a, int &b) {
    // The caller passes the type name in upper case, which the comparison with "MAX" relies on.
    // "DECIMAL(10, 2)" gives a = 10 and b = 2, "VARCHAR(MAX)" gives a = -2 and b = -1, and a name
    // without "(" leaves both at -1.
    a = b = -1;
    const auto open = t.find('(');
    if (open == std::string_view::npos) return;
    const auto close = t.find(')', open);
    // Without a closing parenthesis, everything after "(" is taken as the arguments.
    std::string_view inner = t.substr(open + 1, close == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : close - open - 1);
    auto num = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        if (s == "MAX") return -2;
        int v = -1;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // The number must fill the whole argument: "20 CHAR" parses as 20 but stops before the
        // end, so it counts as absent (-1).
        return ec == std::errc() && p == s.data() + s.size() ? v : -1;
    };
    const auto comma = inner.find(',');
    a = num(inner.substr(0, comma));
    if (comma != std::string_view::npos) b = num(inner.substr(comma + 1));
}

} // namespace

// Returns silently when the text holds no NUL; otherwise it throws before the caller can go on
// with the text. The position in the message counts from 1 and goes through utf8Length, not the
// byte offset, so accented letters before the NUL do not shift it.
void refuseNulInText(std::string_view text) {
    const auto at = text.find('\0');
    if (at == std::string_view::npos) return;
    throw Error(Error::Kind::Usage,
                "A parancs szövege a(z) " + std::to_string(utf8Length(text.substr(0, at)) + 1) +
                    ". helyen NUL karaktert tartalmaz; ilyen szöveg nem futtatható.",
                0, "42000");
}

// The caller sets i just past the opening mark. On success i stands just past the closing mark and
// out holds the value with doubled marks made single: with close '}', the text "a}}b};x" gives
// "a}b" and i = 5. On failure i is at the end of s and out holds all that was read, so callers
// must check the result before using either.
bool readQuoted(std::string_view s, std::size_t &i, char close, std::string &out) {
    out.clear();
    while (i < s.size()) {
        if (s[i] == close) {
            // Two closing marks in a row are one literal mark; this must be tested before the mark
            // is taken as the end.
            if (i + 1 < s.size() && s[i + 1] == close) {
                out += close;
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        out += s[i++];
    }
    return false;
}

// Picks the cell type and the column's letter, width and scale from the declared type by testing
// name fragments in turn. The order of the tests matters, because several fragments are contained
// in longer names. An empty or unrecognised type becomes text with letter 0.
ColumnDesc describeDeclaredType(std::string name, std::string_view declType) {
    ColumnDesc d;
    d.name = std::move(name);
    const std::string t = upperAscii(declType);
    int a, b;
    typeArgs(t, a, b);
    auto set = [&](CellType type, char letter, int width = 0, int scale = 0) {
        d.type = type;
        d.letter = letter;
        d.width = width;
        d.scale = scale;
        return d;
    };
    if (t.empty()) return set(CellType::Text, 0);
    // Must come before the general "INT" test below, which "BIGINT" and "INT8" would also match
    // and which would narrow them to 32 bits.
    if (t.find("BIGINT") != std::string::npos || t.find("INT8") != std::string::npos)
        return set(CellType::Int64, 'N', 19);
    if (t == "BIT" || t == "BOOL" || t == "BOOLEAN") return set(CellType::Bool, 'L');
    if (t.find("INT") != std::string::npos) return set(CellType::Int32, 'I');
    if (startsWith(t, "NUMERIC") || startsWith(t, "DECIMAL") || startsWith(t, "NUMBER")) {
        // No scale, or a scale of 0, means whole numbers. Nine digits reach 999,999,999, which
        // fits 32 bits, while ten digits may not: NUMERIC(9) becomes Int32 and NUMERIC(10) Int64.
        // With a scale, as in DECIMAL(10,2), the next line gives a Double of width 10 and scale 2.
        if (a > 0 && b <= 0) return set(a <= 9 ? CellType::Int32 : CellType::Int64, 'N', a, 0);
        if (a > 0) return set(CellType::Double, 'N', a, b);
        return set(CellType::Double, 'B');
    }
    if (startsWith(t, "FLOAT") || startsWith(t, "REAL") || startsWith(t, "DOUBLE") ||
        startsWith(t, "MONEY") || startsWith(t, "SMALLMONEY"))
        return set(CellType::Double, 'B');
    // "DATE" also covers DATETIME and "TIME" covers TIMESTAMP; SMALLDATETIME starts with neither,
    // so it is listed by itself.
    if (startsWith(t, "DATE") || startsWith(t, "TIME") || startsWith(t, "SMALLDATETIME"))
        return set(CellType::DateTime, 'T');
    if (t.find("CHAR") != std::string::npos || t.find("VARYING") != std::string::npos) {
        // Only a positive length gives a bounded column: VARCHAR(64) is 'V' with width 64, while
        // VARCHAR(MAX), where a is -2, and a bare VARCHAR, where it is -1, fall through to 'M'.
        if (a > 0) return set(CellType::Text, 'V', a);
        return set(CellType::Text, 'M');
    }
    if (t.find("TEXT") != std::string::npos || t.find("CLOB") != std::string::npos ||
        t == "MEMO")
        return set(CellType::Text, 'M');
    return set(CellType::Text, 0);
}

// Malformed input does not fail the conversion: a stray byte, a broken sequence or one cut off by
// the end of the text becomes U+FFFD, and decoding resumes at the very next byte. A text ending in
// the two bytes E2 82 therefore yields two U+FFFD.
std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for the whole result: no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6) {
            len = 2;
        } else if ((c >> 4) == 0xE) {
            len = 3;
        } else if ((c >> 3) == 0x1E) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > s.size()) {
                len = 1;
            } else {
                // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
                // three, 0x07 for four.
                char32_t v = c & (0x7F >> len);
                bool ok = true;
                for (size_t k = 1; k < len; ++k) {
                    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) ok = false;
                    v = (v << 6) | (cc & 0x3F);
                }
                if (ok) cp = v;
                else len = 1;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // Code points above U+FFFF become a surrogate pair. For U+1F600 the remainder is
            // 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    appendUtf8(s, out);
    return out;
}

// Appends after whatever out already holds, so one buffer can collect several pieces. A high
// surrogate followed by a low one is joined into one code point; a surrogate without its partner
// becomes U+FFFD, which keeps the output valid UTF-8.
void appendUtf8(std::u16string_view s, std::string &out) {
    out.reserve(out.size() + s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra ++i steps over the low
            // half so it is not read again as a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

// Works in two passes: first the password itself wherever it occurs, then the value after each
// password key. With the password "abc", too short for the first pass, "UID=sa;PWD=abc;" still
// becomes "UID=sa;PWD=***;".
std::string scrubPassword(std::string message, const std::string &password) {
    // Short passwords are not searched for as such (they would garble the text); any
    // "pwd=..." or "password=..." part of an echoed connection string is still cut.
    if (password.size() >= 4) {
        // The search resumes after the three stars just written, so a password made of stars
        // cannot match its own replacement for ever.
        for (size_t at = message.find(password); at != std::string::npos;
             at = message.find(password, at + 3))
            message.replace(at, password.size(), "***");
    }
    // Taken after the first pass, because the loop uses one index for both strings and they must
    // stay equally long.
    const std::string low = upperAscii(message);
    std::string out;
    size_t i = 0;
    while (i < message.size()) {
        size_t keyLen = 0;
        if (startsWith(std::string_view(low).substr(i), "PWD=")) keyLen = 4;
        else if (startsWith(std::string_view(low).substr(i), "PASSWORD=")) keyLen = 9;
        // The key must not continue a longer word: "PWD=" after ";" or a blank counts, but the
        // same letters inside "OLDPWD=" do not.
        if (keyLen && (i == 0 || !std::isalnum(static_cast<unsigned char>(message[i - 1])))) {
            out.append(message, i, keyLen);
            out += "***";
            i += keyLen;
            // A quoted value ends at its real closing mark (a doubled mark stays inside); one
            // that is never closed is hidden to the end of the text.
            if (i < message.size() &&
                (message[i] == '{' || message[i] == '"' || message[i] == '\'')) {
                const char close = message[i] == '{' ? '}' : message[i];
                std::string ignored;
                ++i;
                if (!readQuoted(message, i, close, ignored)) i = message.size();
                continue;
            }
            while (i < message.size() && message[i] != ';' && message[i] != '\'' &&
                   message[i] != '"' && message[i] != '\n')
                ++i;
            continue;
        }
        out += message[i++];
    }
    return out;
}

} // namespace tez::ado::detail
