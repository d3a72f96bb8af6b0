// Protection of stored secrets (the passwords of the settings file) for the user who runs
// the program: on Windows the system's data protection for the current user, elsewhere
// libsodium's secret box with a per-user key file of mode 0600.
//
// A protected value is text that starts with prefix(); anything else is clear text and
// unprotect() gives it back unchanged, so files written before protection still read.
#pragma once

#include <QString>
#include <stdexcept>

namespace tez::protect {

// Marks a protected value in stored text.
QString prefix();
bool isProtected(const QString &stored);

class Error : public std::runtime_error {
public:
    Error(QString message, QString file = {}, QString reason = {})
        : std::runtime_error(message.toStdString()), message_(std::move(message)),
          file_(std::move(file)), reason_(std::move(reason)) {}
    const QString &message() const { return message_; }
    // The key file concerned, when there is one.
    const QString &file() const { return file_; }
    // Why that file was refused or failed, in a few words (also part of the message).
    const QString &reason() const { return reason_; }

private:
    QString message_;
    QString file_;
    QString reason_;
};

// Protects clear text for the current user. Creates the key file on first use.
// Throws Error when no key can be had (the clear text is then stored nowhere).
QString protect(const QString &clear);

struct Unprotected {
    QString text;   // the clear text; empty when it could not be read
    QString error;  // why it could not be read; empty on success
    bool ok() const { return error.isEmpty(); }
};

// The clear text of a stored value. A value protected by another user, on another machine
// or with a key that is gone gives an error, never a crash and never garbage.
Unprotected unprotect(const QString &stored);

// The key file used where the system offers no data protection: the path set here, else
// the environment variable TEZDESK_PROTECT_KEY, else "tezdesk/protect.key" in the user's
// configuration folder. An empty path restores the default.
void setKeyFile(const QString &path);
QString keyFile();

} // namespace tez::protect
