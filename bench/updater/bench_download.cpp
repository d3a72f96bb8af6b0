// Downloads of a large file from a loopback HTTP server: the downloader with progress (Qt
// Network), the program's libcurl download and the curl command line on the same file in the
// same run, each in a process of its own so that its peak memory is its own.
//   bench_download [MB...]      (default: 20 200)
#include "common/http_server.h"

#include "programs/curl_download.h"
#include "programs/letoltes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

long peakKib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One download in this process: prints "<milliseconds> <peak KiB>".
int child(const QString &how, const QString &url, const QString &file) {
    QElapsedTimer t;
    t.start();
    if (how == "letoltes") {
        QProgressBar bar;
        QLabel label;
        bool ok = false;
        tez::letoltes(url, file, &bar, &label, ok);
    } else {
        tez::curlDownload(url, file);
    }
    std::printf("%lld %ld\n", static_cast<long long>(t.elapsed()), peakKib());
    return 0;
}

struct Run {
    double ms = 0;
    long peak = 0;
};

Run runChild(const QStringList &args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    Run r;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() == 2) {
        r.ms = f[0].toDouble();
        r.peak = f[1].toLong();
    }
    return r;
}

double curlCommandLine(const QString &url, const QString &file) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("curl", {"-s", "-o", file, url});
    p.waitForFinished(-1);
    return double(t.elapsed());
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == "--child")
        return child(args[1], args[2], args[3]);

    QList<int> sizes;
    for (const QString &a : args)
        sizes << a.toInt();
    if (sizes.isEmpty())
        sizes = {20, 200};

    QTemporaryDir dir;
    testhttp::Server server;
    std::printf("%8s %12s %12s %12s %8s %14s %14s\n", "MB", "letoltes", "libcurl", "curl CLI",
                "ratio", "peak letoltes", "peak libcurl");
    for (int mb : sizes) {
        const QString source = dir.filePath(QStringLiteral("source%1.bin").arg(mb));
        {
            QFile f(source);
            f.open(QIODevice::WriteOnly);
            const QByteArray block(1 << 20, 'x');
            for (int i = 0; i < mb; ++i)
                f.write(block);
        }
        const QString path = QStringLiteral("/file%1.bin").arg(mb);
        server.serveFile(path, source);
        const QString url = server.url(path);
        const QString target = dir.filePath("target.bin");
        // Best of three each, interleaved so that all three meet the same machine.
        Run best[2];
        double cli = 1e300;
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < 2; ++k) {
                QFile::remove(target);
                const Run r = runChild({"--child", k == 0 ? "letoltes" : "curl", url, target});
                if (best[k].ms == 0 || r.ms < best[k].ms)
                    best[k].ms = r.ms;
                best[k].peak = std::max(best[k].peak, r.peak);
            }
            QFile::remove(target);
            cli = std::min(cli, curlCommandLine(url, target));
        }
        QFile::remove(target);
        QFile::remove(source);
        auto mbps = [mb](double ms) { return ms > 0 ? mb * 1000.0 / ms : 0.0; };
        std::printf("%8d %9.0f MB/s %7.0f MB/s %7.0f MB/s %8.2f %11ld KiB %11ld KiB\n", mb,
                    mbps(best[0].ms), mbps(best[1].ms), mbps(cli), cli / best[0].ms, best[0].peak,
                    best[1].peak);
    }
    std::printf("ratio: letoltes throughput / curl command line throughput (at least 0.8)\n");
    return 0;
}
