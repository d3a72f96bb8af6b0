// The downloader with progress: fetches one HTTP address into a file and moves a progress bar
// and a percent label that the caller lends it while the body arrives.
#pragma once

#include "programs/download_limits.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QString>

#include <optional>

namespace tez {

// The event sink of a download: moves the lent controls. Holds them weakly, so a control
// that is destroyed meanwhile is never touched, and lets them go with Dispose().
class HttpEvents {
public:
    // Keeps the progress bar when `pprogressbar` is one and the label when `plabel` is one;
    // anything else (nullptr too) is none.
    void Init(QObject *pprogressbar, QObject *plabel);
    // Lets the controls go: no later report reaches them.
    void Dispose();
    // A progress report: the bar's range and value, the label's "999%" text; a total of 0
    // (unknown) leaves both as they are. Then lets pending events run.
    void ComEvents_ReceiveData(qint64 totalbytes, qint64 currentbytes);

    QProgressBar *oprogressbar() const { return oprogressbar_; }
    QLabel *olabel() const { return olabel_; }

private:
    QPointer<QProgressBar> oprogressbar_;
    QPointer<QLabel> olabel_;
};

// The percent of `current` in `total`, rounded, right-aligned in three places and followed by
// "%" ("  7%", " 33%", "100%").
QString percentPicture(qint64 current, qint64 total);

// Fetches `lcurl` into `lcfile`. The body goes to a temporary file beside `lcfile`, which
// becomes `lcfile` only when the whole body has arrived, so memory does not grow with the
// file and a failed fetch leaves `lcfile` as it was. Events run during the download.
//
// Gives false (in `loresult` too) when the network stack cannot serve the address (a staff
// member above level 3 is told why); the caller then tries by other means. A failure of the
// fetch itself throws AppError and writes nothing: no answer, an HTTP status other than 2xx
// (an error page is never written), more than the allowed redirects, a stall, a body shorter
// than announced or larger than `limits` allow, a download beyond its time, a file that
// cannot be written (which ends the transfer at once).
bool letoltes(const QString &lcurl, const QString &lcfile, QObject *loprogressbar,
              QObject *lolabel, bool &loresult, const DownloadLimits &limits = {});

// Fetches `url` into `file` as letoltes does, without progress controls and without a
// message: an address the network stack cannot serve throws AppError like a failed fetch.
// Events run meanwhile; `limits` bounds the time and the size.
void fetchUrl(const QString &url, const QString &file, const DownloadLimits &limits);

// Tests: makes the set-up of the network stack fail with this reason (nullopt: as it is).
void setLetoltesSetupFailure(std::optional<QString> reason);

} // namespace tez
