// The upload screen `feltoltes`: sends one file of the program folder to the FTP server of
// tezdesk.conf ([ftp] host=, port=, user=, password=) under a name on the server, showing the
// connection's state and the bytes sent. It starts by itself half a second after opening,
// closes one second after the upload ended, at once after an error (which it tells in a
// message box first), and asks every minute without progress whether to start again.
// Opened by a stored command:
//     open feltoltes 'adatok/tezdesk.db' 'tezdesk.db'
// Its result is the number of bytes sent, as last reported.
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"
#include "platform/net/ftpclient.h"

#include <functional>
#include <memory>

class QTabWidget;
class QTimer;

namespace tez {

class feltoltes : public Screen {
    Q_OBJECT
public:
    static constexpr int kStartMs = 500;
    static constexpr int kCloseMs = 1000;
    static constexpr int kWatchdogMs = 60000;
    static constexpr int kOwnWidth = 460;
    static constexpr int kFullWidthBelow = 8;  // below this level the window is made wide

    // The window for the arguments of the command (source path, target name, a third value
    // that is ignored), or nullptr: a source or target that is no text (no message), a source
    // that is not a file of the program folder ("A forrás fájl nem található!", stop, "Hiba").
    static std::unique_ptr<feltoltes> create(const ScreenArgs &args, QWidget *parent = nullptr);
    ~feltoltes() override;

    // How the window makes its FTP client; tests put in another. nullptr: the libcurl one.
    using ClientFactory = std::function<std::unique_ptr<net::FtpClient>(QObject *parent)>;
    static void setClientFactory(ClientFactory factory);

    // The file's size in bytes, -1 when there is no such file.
    static qint64 fsize(const QString &gcFileName);
    // "Elküldve: 250 byte (25%)"; an empty file counts as sent whole (100%).
    static QString progressText(qint64 sent, qint64 filesize);

    QTabWidget *pageFrame = nullptr;  // one page, "FTP" and then "FTP: " + cel
    mylabel *Label2 = nullptr;        // "Állapot:"
    mylabel *lblStatus = nullptr;
    mylabel *Label1 = nullptr;        // the progress text
    mycommandbutton *cmdGetFiles = nullptr;  // hidden: "Feltöltés indítása"
    mycommandbutton *Command1 = nullptr;     // "Feltöltés megszakítása", the default button
    QTimer *Timer1 = nullptr;    // the start, once
    QTimer *Timer2 = nullptr;    // the close after success
    QTimer *watchdog = nullptr;  // the stall check

    net::FtpClient *client() const { return client_.get(); }
    const QString &forras() const { return forras_; }
    const QString &cel() const { return cel_; }
    qint64 filesize() const { return filesize_; }
    qint64 sent() const { return sent_; }

protected:
    bool opening() override;
    void closing() override;

private:
    friend class Screen;
    feltoltes(const QString &forras, const QString &cel, QWidget *parent);
    void place();
    void start();
    void onDone(net::FtpClient::Method method, int code, const QString &text);
    void onStateChanged();
    void onWatchdog();
    // Shows why the upload failed (once), before the window closes.
    void tellFailure(const QString &reason);
    void stop();

    QString forras_;
    QString cel_;
    qint64 filesize_ = 0;
    qint64 sent_ = 0;
    qint64 previous_ = 1;
    bool failureTold_ = false;
    std::unique_ptr<net::FtpClient> client_;
};

} // namespace tez
