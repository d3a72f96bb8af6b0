#include "classes/errors.h"

#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QRegularExpression>

#include <cstdlib>
#include <exception>

namespace tez {

namespace {

Reaction showAndCarryOn(const ErrorInfo &e) {
    ui::port().message(QStringLiteral("Hiba kód: ") + QString::number(e.number) + QLatin1Char(' ') +
                           withoutPasswords(e.text),
                       ui::Icon::Stop, ui::Buttons::Ok, QStringLiteral("HIBA"));
    return Reaction::CarryOn;
}

ErrorHandler g_handler = showAndCarryOn;
std::function<void()> g_quit;

void endAtOnce() { std::exit(EXIT_SUCCESS); }

} // namespace

// A failing connection may quote its connection string; its password goes no further. A
// value in braces or quotes runs to its closing mark (a doubled mark stays inside, and an
// unclosed value runs to the end), so a ";" or an escaped "}" in it hides nothing after it.
QString withoutPasswords(const QString &text) {
    static const QRegularExpression secret(
        QStringLiteral("\\b(password|pwd)(\\s*=\\s*)"
                       "(\\{(?:[^}]|\\}\\})*\\}?|\"(?:[^\"]|\"\")*\"?|'(?:[^']|'')*'?|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString t = text;
    return t.replace(secret, QStringLiteral("\\1\\2***"));
}

QString errorMessageKey(const QString &text, int line, const QString &program) {
    return (text.trimmed() + QStringLiteral(" A ") + QString::number(line) +
            QStringLiteral(".SORBAN, A ") + program.trimmed() + QStringLiteral(" RÉSZNÉL."))
        .trimmed();
}

void setErrorHandler(ErrorHandler h) { g_handler = h ? std::move(h) : ErrorHandler(showAndCarryOn); }

void setQuitHandler(std::function<void()> q) { g_quit = std::move(q); }

void quitProgram() {
    if (g_quit)
        g_quit();
    else
        endAtOnce();
}

Reaction handleError(const ErrorInfo &e) {
    // A copy: the handler may install another one while it runs.
    const ErrorHandler h = g_handler;
    const Reaction r = h(e);
    if (r == Reaction::Quit)
        quitProgram();
    return r;
}

bool guard(const QString &site, const std::function<void()> &fn, std::source_location where) {
    const QString program = site.trimmed().toUpper();
    for (;;) {
        ErrorInfo e;
        try {
            fn();
            return true;
        } catch (const AppError &x) {
            e.number = x.number();
            e.text = QString::fromUtf8(x.what());
            e.concerns = QString::fromStdString(x.concerns());
        } catch (const std::exception &x) {
            e.number = errnum::kOther;
            e.text = QString::fromUtf8(x.what());
        }
        e.program = program;
        e.line = int(where.line());
        if (handleError(e) != Reaction::Retry)
            return false;
    }
}

} // namespace tez
