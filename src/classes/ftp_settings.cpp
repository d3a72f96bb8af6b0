#include "classes/ftp_settings.h"

#include "classes/conf_file.h"
#include "platform/protect/protect.h"

#include <QDir>

namespace tez {

FtpSettings readFtpSettings() {
    FtpSettings s;
    ConfFile conf = ConfFile::read(ConfFile::programPath());
    const QString group = QStringLiteral("ftp");
    auto value = [&](const char *key) {
        const auto e = conf.last(group, QString::fromLatin1(key));
        return e ? e->value : QString();
    };
    s.host = value("host");
    s.user = value("user");
    bool ok = false;
    const int port = value("port").toInt(&ok);
    if (ok && port > 0 && port < 65536)
        s.port = port;
    const QList<ConfFile::Entry> passwords = conf.entries(group, QStringLiteral("password"));
    if (passwords.isEmpty())
        return s;
    if (passwords.size() > 1) {
        // Protecting one would leave the other in the clear, and which one the upload
        // should use is not for the program to guess.
        s.passwordProblem =
            QStringLiteral("a(z) %1 fájl %2. sorában a [ftp] csoport password kulcsa másodszor "
                           "szerepel (először a %3. sorban). Csak egy maradhat.")
                .arg(QDir::toNativeSeparators(conf.path()))
                .arg(passwords[1].line)
                .arg(passwords[0].line);
        return s;
    }
    const ConfFile::Entry &stored = passwords.front();
    if (protect::isProtected(stored.value)) {
        const protect::Unprotected clear = protect::unprotect(stored.value);
        s.password = clear.text;
        s.passwordProblem = clear.error;
        return s;
    }
    s.password = stored.value;
    if (stored.value.isEmpty())
        return s;
    // Written back protected in its place; without a key at hand, or for a line that did not
    // read exactly, the file stays as the operator wrote it.
    try {
        conf.replaceValue(stored, protect::protect(stored.value));
    } catch (const protect::Error &) {
    }
    return s;
}

} // namespace tez
