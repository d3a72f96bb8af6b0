// The updater window (the screen "frissites", caption "Frissítés"): the progress list of the
// update run, the download's progress bar and percent label, "Indítás" and the browser note.
// The run itself is programs/updater (Updater); the window lends it its controls. (The table
// check of start-up is the procedure frissites in programs/frissites.h; this is the screen.)
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"
#include "programs/updater.h"

#include <QTimer>

#include <memory>
#include <optional>

class QProgressBar;

namespace tez {

class frissites_ablak : public Screen, public UpdaterView {
    Q_OBJECT
public:
    static std::unique_ptr<frissites_ablak> create(QWidget *parent);
    static std::unique_ptr<frissites_ablak> create(QWidget *parent, UpdaterSeams seams);
    ~frissites_ablak() override { finish(); }

    // The installer address behind the browser note: the setting frissites/installer_url,
    // else the default update root's host with the installer's path.
    static QString installerUrl();

    mylistbox *lbProgress = nullptr;
    QProgressBar *progressBar = nullptr;
    mylabel *lblProgress = nullptr;
    mylabel *lblLetoltes = nullptr;
    mylabel *lblBongeszo = nullptr;
    mycommandbutton *cmdInditas = nullptr;
    QTimer Timer1;  // 5 s after opening: the run
    QTimer Timer2;  // 100 ms: keeps the window responsive while a download runs

    // The run, once: "Indítás" and the start timer come here.
    void inditas();
    bool running() const { return running_; }
    bool ran() const { return outcome_.has_value(); }
    std::optional<UpdateOutcome> outcome() const { return outcome_; }

    // UpdaterView
    int add_list_item(const QString &text, int i, const QString &picture) override;
    void change_list_picture(int i, const QString &picture) override;
    void showProgress(bool shown) override;
    void showDownloadCaption(bool shown) override;
    QObject *progressControl() override;
    QObject *percentControl() override;
    void setKeepAlive(bool on) override;

public slots:
    // Esc and the close box are ignored while a run is under way.
    void reject() override;

protected:
    bool opening() override;

private:
    friend class Screen;
    frissites_ablak(QWidget *parent, UpdaterSeams seams);

    UpdaterSeams seams_;
    bool running_ = false;
    std::optional<UpdateOutcome> outcome_;
};

} // namespace tez
