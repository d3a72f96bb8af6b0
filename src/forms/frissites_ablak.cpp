/*
 * Builds the updater window and carries out one update run inside it. The button and the
 * five-second timer both lead to inditas, which creates an Updater on its stack, hands it this
 * window as its view and waits there until the run returns. While it runs, the Updater reports
 * through the UpdaterView overrides, and the list ones repaint and process events themselves
 * because the run occupies the GUI thread. running_ and outcome_ are the shared state: they limit
 * the window to one run and block closing while it is under way.
 */
#include "forms/frissites_ablak.h"

#include "classes/settings.h"
#include "forms/main_window.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

namespace tez {

namespace {

const QString kNote = QStringLiteral("A frissítés letöltése az alapértelmezett böngésző programban...");
const QString kBlank = QString(10, QLatin1Char(' '));

// Keeps just the file name of the given path and looks it up again through
// MainWindow::picturePath, so a folder named by the caller has no effect.
QIcon picture(const QString &path) {
    return QIcon(MainWindow::picturePath(QFileInfo(path).fileName()));
}

} // namespace

std::unique_ptr<frissites_ablak> frissites_ablak::create(QWidget *parent) {
    return create(parent, programUpdaterSeams());
}

std::unique_ptr<frissites_ablak> frissites_ablak::create(QWidget *parent, UpdaterSeams seams) {
    return make<frissites_ablak>(parent, std::move(seams));
}

QString frissites_ablak::installerUrl() {
    // Of the update root, the scheme, host and port survive: the path is replaced and the query
    // and fragment are cleared, so a root ending in "/a?x=1" gives the same address as one without
    // it.
    QUrl root(programSetting(QStringLiteral("frissites/update_root"), QStringLiteral("http://localhost")));
    root.setPath(QStringLiteral("/download/quorvin3/quorvin3_update.exe"));
    root.setQuery(QString());
    root.setFragment(QString());
    return programSetting(QStringLiteral("frissites/installer_url"), root.toString());
}

frissites_ablak::frissites_ablak(QWidget *parent, UpdaterSeams seams)
    : Screen(QStringLiteral("frissites"), QStringLiteral("Frissítés"), Frame::Fixed, parent),
      seams_(std::move(seams)) {
    auto *caption = new mylabel(QStringLiteral("Folyamat"), this);
    lbProgress = new mylistbox(this);
    lbProgress->setObjectName(QStringLiteral("lbProgress"));
    lbProgress->setMinimumSize(560, 260);
    lbProgress->setIconSize(QSize(16, 16));
    lbProgress->setSelectionMode(QAbstractItemView::NoSelection);
    caption->setBuddy(lbProgress);

    lblLetoltes = new mylabel(QStringLiteral("Letöltés:"), this);
    lblLetoltes->setObjectName(QStringLiteral("lblLetoltes"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setTextVisible(false);
    lblProgress = new mylabel(kBlank, this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Room for the widest text is reserved beforehand, so the bar beside it keeps its length as
    // the percentage gains digits.
    lblProgress->setMinimumWidth(lblProgress->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    for (QWidget *w : {static_cast<QWidget *>(lblLetoltes), static_cast<QWidget *>(progressBar),
                       static_cast<QWidget *>(lblProgress)})
        w->setVisible(false);

    lblBongeszo = new mylabel(this);
    lblBongeszo->setObjectName(QStringLiteral("lblBongeszo"));
    // The target "installer" merely makes the text a link; the click handler ignores it and asks
    // installerUrl for the address.
    lblBongeszo->setText(QStringLiteral("<a href=\"installer\">%1</a>").arg(kNote.toHtmlEscaped()));
    lblBongeszo->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(lblBongeszo, &QLabel::linkActivated, this, [this] {
        if (lblBongeszo->isEnabled())
            QDesktopServices::openUrl(QUrl(installerUrl()));
    });

    cmdInditas = new mycommandbutton(QStringLiteral("&Indítás"), this);
    cmdInditas->setObjectName(QStringLiteral("cmdInditas"));
    cmdInditas->setDefault(true);
    connect(cmdInditas, &QPushButton::clicked, this, &frissites_ablak::inditas);

    auto *progress = new QHBoxLayout;
    progress->addWidget(lblLetoltes);
    progress->addWidget(progressBar, 1);
    progress->addWidget(lblProgress);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblBongeszo, 1);
    buttons->addWidget(cmdInditas);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(lbProgress, 1);
    layout->addLayout(progress);
    layout->addLayout(buttons);

    Timer1.setInterval(5000);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &frissites_ablak::inditas);
    Timer2.setInterval(100);
    connect(&Timer2, &QTimer::timeout, this, [] { QCoreApplication::processEvents(); });
}

// Starts the countdown: unless the button comes first, inditas runs unasked after 5000 ms.
bool frissites_ablak::opening() {
    Timer2.stop();
    Timer1.start();
    return true;
}

// Events processed in the middle of a run can bring Esc here, while the Updater on the stack of
// inditas still uses this window's controls.
void frissites_ablak::reject() {
    if (running_)
        return;
    QDialog::reject();
}

void frissites_ablak::inditas() {
    // running_ stops a second call that arrives through processEvents during the run, outcome_ one
    // that comes after it.
    if (running_ || outcome_)
        return;
    Timer1.stop();
    lblBongeszo->setText(kNote);  // a link no more
    lblBongeszo->setEnabled(false);
    cmdInditas->setEnabled(false);
    running_ = true;
    Updater updater(seams_, *this);
    outcome_ = updater.run();
    running_ = false;
    // With any other end the window stays open, so the list can still be read, and reject works
    // again.
    if (outcome_->end == UpdateEnd::Installed)
        done(QDialog::Accepted);
}

// An existing row i is rewritten, otherwise a row is appended; the result is the index really
// used. With three rows, i = 1 rewrites the second, while i = -1 or 7 adds a fourth and returns 3.
int frissites_ablak::add_list_item(const QString &text, int i, const QString &pic) {
    QListWidgetItem *item = i >= 0 && i < lbProgress->count() ? lbProgress->item(i) : nullptr;
    if (!item) {
        item = new QListWidgetItem(lbProgress);
        i = lbProgress->count() - 1;
    }
    item->setText(text);
    item->setIcon(picture(pic));
    lbProgress->scrollToItem(item);
    lbProgress->repaint();
    QCoreApplication::processEvents();
    return i;
}

void frissites_ablak::change_list_picture(int i, const QString &pic) {
    // item gives null for an index outside the list, so such a call changes no picture and adds no
    // row.
    if (QListWidgetItem *item = lbProgress->item(i))
        item->setIcon(picture(pic));
    lbProgress->repaint();
    QCoreApplication::processEvents();
}

void frissites_ablak::showProgress(bool shown) {
    // Clearing happens on showing, so a later download does not begin with the previous one's
    // figures.
    if (shown) {
        progressBar->reset();
        lblProgress->setText(kBlank);
    }
    progressBar->setVisible(shown);
    lblProgress->setVisible(shown);
}

void frissites_ablak::showDownloadCaption(bool shown) { lblLetoltes->setVisible(shown); }

QObject *frissites_ablak::progressControl() { return progressBar; }
QObject *frissites_ablak::percentControl() { return lblProgress; }

void frissites_ablak::setKeepAlive(bool on) {
    if (on)
        Timer2.start();
    else
        Timer2.stop();
}

} // namespace tez
