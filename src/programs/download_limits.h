// The bounds a download runs within, shared by both HTTP stacks, and the texts that tell
// which bound ended it.
#pragma once

#include <QString>

#include <functional>

namespace tez {

struct DownloadLimits {
    int stallSeconds = 60;  // no byte for this long aborts the download as failed
    int maxRedirects = 5;
    int totalMs = 0;        // the whole download may take this long (0: no limit)
    qint64 maxBytes = 0;    // and bring at most this many bytes (0: no limit)
    // Asked now and then while the download runs: true aborts it as failed.
    std::function<bool()> cancelled;
};

// "A letöltés nem fejeződött be <n> másodperc alatt (<url>)"
QString overTimeText(const DownloadLimits &limits, const QString &url);
// "A válasz nagyobb a megengedett <n> bájtnál (<url>)"
QString tooLargeText(const DownloadLimits &limits, const QString &url);
// "A letöltés megszakadt (<url>)"
QString cancelledText(const QString &url);
// "A fájl nem írható: <file>"
QString notWritableText(const QString &file);

} // namespace tez
