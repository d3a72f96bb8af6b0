/*
 * Builds the user-visible texts for a download that hit a limit, was cancelled or could not write
 * its file.
 */
#include "programs/download_limits.h"

namespace tez {

QString overTimeText(const DownloadLimits &limits, const QString &url) {
    // Milliseconds are rounded up to whole seconds: 1500 gives 2499 / 1000 = 2, and 1 gives 1
    // instead of 0.
    return QStringLiteral("A letöltés nem fejeződött be %1 másodperc alatt (%2)")
        .arg((limits.totalMs + 999) / 1000)
        .arg(url);
}

QString tooLargeText(const DownloadLimits &limits, const QString &url) {
    return QStringLiteral("A válasz nagyobb a megengedett %1 bájtnál (%2)").arg(limits.maxBytes).arg(url);
}

QString cancelledText(const QString &url) { return QStringLiteral("A letöltés megszakadt (%1)").arg(url); }

QString notWritableText(const QString &file) { return QStringLiteral("A fájl nem írható: %1").arg(file); }

} // namespace tez
