// The staff administration `alkalmazott_kezeles` ("Alkalmazott kezelés (SQL)"): the staff
// members above level 0 and below 99 in user_id order; the chosen member's login name, name,
// level and (when typed) password are saved, a member is deleted softly (level 0, "!" before
// the login name), and "Új" opens the new-member dialog. From level 2; deleting and adding
// from level 4. A member changes only members below their own level, and their own row
// without raising their own level.
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"
#include "forms/staff_form.h"

#include <memory>

class QStatusBar;

namespace tez {

class alkalmazott_kezeles : public Screen, public StaffFields {
    Q_OBJECT
public:
    static constexpr int kRequiredLevel = 2;
    static constexpr int kManagingLevel = 4;  // "Törlés" and "Új"
    static constexpr int kHiddenLevel = 99;   // members from this level are never listed

    static std::unique_ptr<alkalmazott_kezeles> create(QWidget *parent = nullptr) {
        return make<alkalmazott_kezeles>(parent);
    }
    ~alkalmazott_kezeles() override { finish(); }

    mygrid *lstUsers = nullptr;
    // Label1 "Felhasználói név:" txtID, Label2 "Név:" txtName, Label3 "Jelszó:"
    // txtPassword, ogJog "Jogosultság:" (StaffFields)
    mycommandbutton *cmdMentes = nullptr;
    mycommandbutton *cmdTorles = nullptr;
    mycommandbutton *cmdUj = nullptr;
    QStatusBar *statusBar = nullptr;  // the chosen member's user_id

    // The digest of the trimmed "Jelszó:" text; empty while that text is blank.
    const QString &jelszo() const { return jelszo_; }

    // The caption of a level of the scale ("1 (Read-only)" .. "5 (Owner)"), empty for others.
    static QString levelCaption(int level);

protected:
    bool opening() override;
    void closing() override;

private:
    friend class Screen;
    explicit alkalmazott_kezeles(QWidget *parent);
    void showMember();
    void mentes();
    void torles();
    void uj();
    // Why the logged-in member may not change the record; empty when they may.
    QString refusal(int record) const;
    void selectPosition(int position);
    // Reads the staff rows again, as the table holds them now, in user_id order.
    void rereadList();
    // Reads the staff rows again (as the table holds them now) and shows the member
    // `userId`, or the same list position when they have left the list.
    void reread(int userId);

    QString jelszo_;
    bool ownsCursor_ = false;
    bool opened_ = false;
};

} // namespace tez
