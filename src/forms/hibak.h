// The error list screen `hibak`: the tool database's collected errors, one row per message
// with its total count and greatest version, for staff of access level 4 and above; "Hibák
// törlése" empties the server table and the list shows what it holds then. Opened by a
// stored menu command.
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"

#include <memory>

namespace tez {

class hibak : public Screen {
    Q_OBJECT
public:
    static constexpr int kRequiredLevel = 4;
    static const char *const kQuery;  // the grouped list of the server's errors
    static const char *const kCursor; // "bugs"

    // The screen, or nullptr when it does not open (access level below 4: the message, and
    // the toolbar usable again).
    static std::unique_ptr<hibak> create(QWidget *parent = nullptr);
    ~hibak() override { finish(); }

    mygrid *g = nullptr;
    mycommandbutton *cmdHibakTorlese = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

protected:
    bool opening() override;
    void closing() override;

private:
    friend class Screen;
    explicit hibak(QWidget *parent);
    // Reads the list into `bugs` and shows it; an empty grid when the query fails (the
    // routine has told why).
    void load();
    void torles();
};

} // namespace tez
