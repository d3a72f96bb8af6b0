// The base of the game administration screens (fiokok, karakterek, hatizsak, ...), a Screen
// with what they all share:
//   - a modal top-level window with a maximise button and no minimise button, centred, with
//     tooltips and the program icon; the toolbar's buttons off while it is open (Screen);
//   - its picture (images/<picture>) stretched to its frame `Image1` and its title label
//     `Label1` (header()); a missing picture leaves the frame empty;
//   - the glass frame when it opens, then openSteps(); closeSteps() when it closes, after the
//     grids' open cell editors have been committed to their cursors (a pending edit is
//     written when its cursor closes, never dropped);
//   - Esc closes it from any of its controls, a cell editor included (the typed value is kept);
//   - message boxes with an empty title (warn / inform / ask), the "Tez Tool" prompts
//     (promptText / promptNumber), the re-read after a committed change (reread), a child
//     screen opened over a cursor this screen loads for it (openChild), and the grid
//     extension's set-up on a grid (setupGridExtension).
//
//   class karakterek : public GameScreen {
//       karakterek(QWidget *p) : GameScreen("karakterek", "Karakterek", "users.png", p) {...}
//       bool openSteps() override;   // loads, binds, setupGridExtension(g), rights
//       void closeSteps() override;  // close_TCHARTABLE
//   };
#pragma once

#include "forms/screen.h"

#include <QString>
#include "controls/mycontrols.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

class QHBoxLayout;
class QLayout;
class QVBoxLayout;
class QWidget;

namespace tez {

class TableManager;
class mycommandbutton;
class mygrid;
class mylabel;
namespace cursor {
class Cursor;
}

class GameScreen : public Screen {
    Q_OBJECT
public:
    // The title of every prompt of these screens.
    static const QString kPromptTitle;  // "Tez Tool"
    // The glass frame's margins: left, right, top, bottom.
    static constexpr int kGlassLeft = 150, kGlassRight = 20, kGlassTop = 50, kGlassBottom = 50;

    // ---- Messages (empty title) --------------------------------------------------------
    // A failure or refusal: exclamation icon.
    static void warn(const QString &text);
    // A success: information icon.
    static void inform(const QString &text);
    // A confirmation: Yes/No with a question icon; true for Yes.
    static bool ask(const QString &text);

    // ---- Prompts ("Tez Tool", empty default answer) ------------------------------------
    // The answer trimmed of blanks at both ends; nullopt when it is empty or cancelled.
    static std::optional<QString> promptText(const QString &label);
    // The leading whole number of the answer; nullopt when the answer is empty, cancelled,
    // or its number is not greater than zero.
    static std::optional<std::int64_t> promptNumber(const QString &label);
    // The whole number at the start of a text (blanks before it and a sign allowed, what
    // follows it ignored); 0 when the text does not begin with one or it does not fit.
    static std::int64_t leadingNumber(const QString &text);

    // The picture of the screen in its frame, and the title label.
    mylabel *Image1 = nullptr;
    mylabel *Label1 = nullptr;

    // Whether the screen showed its picture (the file was there).
    bool hasPicture() const;

protected:
    // `picture` is a file name in the images folder of the program ("keys.png").
    GameScreen(const QString &name, const QString &caption, const QString &picture,
               QWidget *parent);

    // The screen's rights test that refuses before anything else (the chat log has one);
    // false: the screen does not open.
    virtual bool admitted() { return true; }
    // After the glass frame: load the cursors, bind and shape the grids, set up the grid
    // extension, apply the rights. False: the screen does not open (it has said why).
    virtual bool openSteps() { return true; }
    // Close the cursors the screen names; the grids' pending cell edits are already in them.
    virtual void closeSteps() {}

    // The picture and the title side by side, for the top of the screen's layout.
    QHBoxLayout *header();
    // The screen's layout of a grid beside its buttons: the header above; `main` taking the
    // width, beside it the column `buttons` closed by a stretch and `close`. Returns the
    // screen's layout, for what goes below.
    QVBoxLayout *layOutBeside(QWidget *main, QVBoxLayout *buttons, QWidget *close);
    QVBoxLayout *layOutBeside(QLayout *main, QVBoxLayout *buttons, QWidget *close);
    // A button of the screen: its control name and caption; Enter does not press it unasked.
    mycommandbutton *button(const char *name, const QString &caption);
    // At least `minimum` pixels, and wide enough for a header caption with its sort
    // picture, so that no caption is cut.
    int columnWidth(const QString &caption, int minimum) const;
    // Widens every column of the grid whose caption (with its sort picture) would not fit.
    void widenToCaptions(mygrid &grid) const;
    // The Tab order, in the order given.
    void tabChain(std::initializer_list<QWidget *> widgets);

    // Sets up the grid extension on a grid that is bound and shaped. A failure is ignored:
    // the grid then works without it.
    void setupGridExtension(mygrid *grid);

    // Whether the cursor has a current row the operator sees (row actions need one).
    static bool hasCurrentRow(const cursor::Cursor *c);

    // The re-read after a committed change of `table` (its manager `m`): with `move`, one
    // row on and one back (which writes a row still pending); the rows read again through
    // the table's handle; the index rebuilt; the grid refreshed; the focus back to the grid,
    // at its visible column `focusColumn` (negative: the grid alone). False when the read
    // failed (the error handler has had it).
    bool reread(mygrid *grid, TableManager &m, const std::string &table, bool move,
                int focusColumn = 1);

    // Opens the child screen `screen` for one id: loads `table` through `m` with the WHERE
    // text `where` followed by the id's digits, makes that cursor current, opens the child
    // with the id, and makes `ownCursor` current again afterwards. A child that is not
    // available yet is told so and nothing is loaded.
    void openChild(const QString &screen, TableManager &m, const std::string &table,
                   const QString &where, std::int64_t id, const std::string &ownCursor);

    // Writes the text of every open cell editor of the screen's grids into its cursor.
    void commitGridEdits();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool opening() final;
    void closing() final;
    void applyGlassFrame();

    QString picture_;
};

// The editor of a grid's text column whose new text the screen may refuse: `check` gets the
// cell, its text before and the text typed, and gives the refusal's message (an empty one
// refuses without a message of its own), or nothing to take the text. A refused edit leaves
// the cell as it was; its message comes once the editor has closed, since a message box
// inside the editor's commit would run while the editor is being torn down.
class TextCheckDelegate : public mygriddelegate {
public:
    using Check = std::function<std::optional<QString>(const QModelIndex &index,
                                                       const QString &before,
                                                       const QString &after)>;
    TextCheckDelegate(Check check, QObject *parent)
        : mygriddelegate(parent), check_(std::move(check)) {}
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private:
    Check check_;
};

} // namespace tez
