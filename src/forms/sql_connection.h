// The connection settings dialog: edits the tool database's connection string `sqlcs` of
// the settings record. Start-up offers it while the tool database cannot be reached; staff
// of access level 3 and above open it from the menu.
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"

#include <QString>

#include <memory>

namespace tez {

class IniOwner;
namespace ui {
class Port;
}

// The addresses behind the preset buttons. They are program settings (tezdesk.conf,
// "sql_connection/internet" and "sql_connection/helyi"); the buttons add port 1433.
struct ConnectionPresets {
    QString internet;  // the server reachable over the internet
    QString helyi;     // the server in the local network
    static ConnectionPresets load();
};

class sql_connection : public Screen {
    Q_OBJECT

public:
    // Makes the dialog, or gives nullptr when it does not open: a staff member below access
    // level 3 (unless lEllenorzesNelkul), which shows nothing, or a settings record that
    // cannot be read, which goes to the error handler. Unless lNenyiss (the caller holds the
    // record open), the dialog opens the record through `ini` and closes it again when it
    // closes, however it is closed.
    static std::unique_ptr<sql_connection> create(ui::Port &port, IniOwner &ini,
                                                  bool lNenyiss = false,
                                                  bool lEllenorzesNelkul = false,
                                                  const ConnectionPresets &presets =
                                                      ConnectionPresets::load(),
                                                  QWidget *parent = nullptr);

    // Makes the dialog and shows it modally through `port`; false when it did not open.
    static bool run(ui::Port &port, IniOwner &ini, bool lNenyiss = false,
                    bool lEllenorzesNelkul = false, QWidget *parent = nullptr);

    ~sql_connection() override;

    // The caller holds the settings record open: the dialog neither opens nor closes it.
    bool nenyiss() const { return nenyiss_; }

protected:
    // Closes the settings record unless the caller holds it.
    void closing() override;

private:
    friend class Screen;
    sql_connection(ui::Port &port, IniOwner &ini, bool lNenyiss,
                   const ConnectionPresets &presets, QWidget *parent);
    mytextbox *addField(int row, const QString &name, const QString &label, int maxLength);
    void readSqlcs();
    void mentes();

    ui::Port &port_;
    IniOwner &ini_;
    bool nenyiss_;
    bool destroying_ = false;  // closed by its destruction: a failed write is not shown
    ConnectionPresets presets_;

    mytextbox *txtSQLip = nullptr;
    mytextbox *txtSQLuser = nullptr;
    mytextbox *txtSQLpassword = nullptr;
    mytextbox *txtProvider = nullptr;
    mycommandbutton *cmdProfilok = nullptr;
    mycommandbutton *cmd1Profil = nullptr;
    mycommandbutton *cmd3Profil = nullptr;
    mycommandbutton *cmdMentes = nullptr;
};

} // namespace tez
