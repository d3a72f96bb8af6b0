// The new-member dialog `alkalmazott_felvetel` ("Új alkalmazott"), opened by the staff
// administration over the staff cursor cusers it has loaded (the dialog neither loads nor
// closes it): login name, name, password and a level from 1 to 4 (none above the member's
// own); "Mentés" appends the row, commits it and reads the staff rows again so that the new
// row carries the user_id the database gave it.
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"
#include "forms/staff_form.h"

#include <memory>

namespace tez {

class alkalmazott_felvetel : public Screen, public StaffFields {
    Q_OBJECT
public:
    static constexpr int kManagingLevel = 4;  // adding members
    static std::unique_ptr<alkalmazott_felvetel> create(QWidget *parent = nullptr) {
        return make<alkalmazott_felvetel>(parent);
    }
    ~alkalmazott_felvetel() override { finish(); }

    // Label1 "Felhasználói név:" txtID, Label2 "Név:" txtName, Label3 "Jelszó:"
    // txtPassword, ogJog "Jogosultság:" (StaffFields)
    mycommandbutton *cmdMentes = nullptr;

    // The digest of the trimmed "Jelszó:" text; empty while that text is blank.
    const QString &jelszo() const { return jelszo_; }

protected:
    bool opening() override;

private:
    friend class Screen;
    explicit alkalmazott_felvetel(QWidget *parent);
    void mentes();

    QString jelszo_;
};

} // namespace tez
