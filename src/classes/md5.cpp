#include "classes/md5.h"

#include "classes/cutils.h"
#include "platform/codepage/codepage.h"

#include <QCryptographicHash>

namespace tez {

QByteArray cmd5::digestInput(const QString &text) { return toWindows1250(trimBlanks(text)); }

QString cmd5::digest(const QString &text) {
    const QByteArray hash = QCryptographicHash::hash(digestInput(text), QCryptographicHash::Md5);
    return QString::fromLatin1(hash.toHex()); // toHex writes lower case
}

bool cmd5::sameDigest(const QString &a, const QString &b) {
    // Trimmed before the emptiness test, so a text of blanks alone matches nothing either.
    const QString x = trimBlanks(a);
    return !x.isEmpty() && x.compare(trimBlanks(b), Qt::CaseInsensitive) == 0;
}

QString cmd5::unstorableCharacter(const QString &text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype len =
            text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString one = text.mid(i, len);
        if (one != QLatin1String("?") && toWindows1250(one) == QByteArray("?"))
            return one;
        i += len;
    }
    return {};
}

QString cmd5::passwordRefusal(const QString &text) {
    const QString bad = unstorableCharacter(text);
    if (bad.isEmpty())
        return {};
    return QStringLiteral("A jelszó nem tartalmazhatja a(z) \u201E%1\u201D karaktert (U+%2), "
                          "mert a jelszavak tárolása ezt a karaktert nem ismeri!")
        .arg(bad)
        .arg(QString::number(bad.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'));
}

} // namespace tez
