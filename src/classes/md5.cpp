/*
 * Turns a text into its stored digest form and compares two such digests, trimming blanks in both
 * tasks.
 */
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

} // namespace tez
