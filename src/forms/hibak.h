// The error list screen `hibak`: the tool database's collected errors, one row per message
// with its total count and greatest version, for staff of access level 4 and above; "Hibák
// törlése" empties the server table. Opened by a stored menu command.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class QTableView;

namespace tez {

namespace cursor {
class CursorModel;
}

// What the screen reaches outside itself: the tool database's routines and the toolbar.
struct HibakSeams {
    std::function<bool(const QString &sql, const QString &cursorName)> sqlQueryToCursor;
    std::function<bool(const QString &sql)> executeSqlCommand;
    std::function<void(const QString &cursorName)> closeTable;
    std::function<void()> disableToolbar;
    std::function<void()> enableToolbar;
    // "truncate table bug" in the tool database's dialect.
    QString truncateBug = QStringLiteral("truncate table bug");
};

// The program's: catables' sql_query_to_cursor, execute_sql_command and close_table, and the
// toolbar tbar when there is one.
HibakSeams hibakSeams();

class hibak : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRequiredLevel = 4;
    static const char *const kQuery;  // the grouped list of the server's errors
    static const char *const kCursor; // "bugs"

    // The screen, or nullptr when it does not open (access level below 4: the message, and
    // the toolbar usable again).
    static std::unique_ptr<hibak> create(HibakSeams seams, QWidget *parent = nullptr);
    // Creates the screen and shows it modally through the ui port.
    static void run(HibakSeams seams, QWidget *parent = nullptr);
    ~hibak() override;

    void done(int result) override;

    QTableView *g = nullptr;
    QPushButton *cmdHibakTorlese = nullptr;
    QPushButton *cmdBezaras = nullptr;

private:
    hibak(HibakSeams seams, QWidget *parent);
    void closing();

    HibakSeams seams_;
    std::unique_ptr<cursor::CursorModel> model_;
    bool closed_ = false;
};

} // namespace tez
