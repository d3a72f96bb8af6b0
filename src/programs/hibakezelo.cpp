#include "programs/hibakezelo.h"

#include "classes/globals.h"
#include "platform/ui/ui.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"
#include "programs/localdb.h"


#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tez {

namespace {


enum class Kind {
    FatalInSetup,  // fatal only while a window or object is being set up, else silent
    Fatal,         // fatal message, quit
    WaitRetry,     // wait a second for the lock, retry
    Ask,           // Retry or Cancel (quit)
};

struct Rule {
    int number;
    Kind kind;
    const char *message;  // %1: the name the error concerns
};

// The reactions by error number. Numbers not listed carry on with a notice.
const Rule kRules[] = {
    {errnum::kFileNotFound, Kind::FatalInSetup,
     "A fájl nem található!\nA programból a további hibák elkerülése végett ki kell lépni!"},
    {errnum::kTypeMismatch, Kind::Fatal,
     "Operator/operand type mismatch!\n"
     "A programból a további hibák elkerülése végett ki kell lépni!"},
    {errnum::kRecordLocked, Kind::WaitRetry, ""},
    {errnum::kNeedsExclusive, Kind::Fatal, "A fájlt kizárólagosan kellett volna megnyitni!!!"},
    {errnum::kInvalidPath, Kind::Ask, "Érvénytelen útvonal vagy fájlnév (%1)!\nÚjra próbálkozzam?"},
    {errnum::kReadError, Kind::Ask, "Olvasási hiba! Újra próbálkozzam az olvasással (%1)?"},
    {errnum::kWriteError, Kind::Ask, "Írási hiba! Újra próbálkozzam az írással (%1)?"},
    {errnum::kInTransaction, Kind::Ask,
     "A fájl nem elérheto, tranzakció folyik éppen! Újra próbálkozzam (%1)?"},
    {errnum::kInvalidHandle, Kind::Fatal, "Érvénytelen fájl leíró!!!"},
    {errnum::kFileNotOpen, Kind::Fatal, "A fájl nincs nyitva!!!"},
    {errnum::kXmlError, Kind::Fatal, "XML fájl feldolgozási hiba történt!"},
    {errnum::kDatabaseNotOpen, Kind::Fatal, "Az adatbázis nincs nyitva!!!"},
    {errnum::kLocalDbCorrupt, Kind::Fatal,
     "Az helyi adatbázis sérült, a programot újra kell telepíteni!"},
    {errnum::kAccessDenied, Kind::Ask,
     "Fájl hozzáférési hiba! Újra próbálkozzam az írással (%1)?"},
};

const Rule *ruleFor(int number) {
    for (const Rule &r : kRules)
        if (r.number == number)
            return &r;
    return nullptr;
}

QString ruleMessage(const Rule &r, const QString &concerns) {
    const QString m = QString::fromUtf8(r.message);
    return m.contains(QLatin1String("%1")) ? m.arg(concerns) : m;
}

// The error as the start-up handler shows it: its number and text.
QString errorText(const ErrorInfo &e) {
    return QStringLiteral("Hiba kód: ") + QString::number(e.number) + QLatin1Char(' ') +
           withoutPasswords(e.text).trimmed();
}

// A fatal message, the failure that led to it below: shown, and printed to the error output
// too, since the program ends and nothing else may be left to read.
Reaction fatal(const QString &text, const QStringList &causes) {
    QString shown = text;
    for (const QString &cause : causes)
        if (!cause.trimmed().isEmpty())
            shown += QStringLiteral("\n\n") + cause.trimmed();
    std::fprintf(stderr, "tezdesk: %s\n", shown.toLocal8Bit().constData());
    std::fflush(stderr);
    ui::port().message(shown, ui::Icon::Exclamation, ui::Buttons::Ok, QStringLiteral("Végzetes hiba"));
    return Reaction::Quit;
}


} // namespace


Reaction hibakezelo_dev(const ErrorInfo &e) {
    const QString text = QStringLiteral("Hiba kód: ") + QString::number(e.number) +
                         QLatin1Char(' ') + withoutPasswords(e.text) + QLatin1Char('\n') +
                         withoutPasswords(e.statement) +
                         QLatin1Char('\n') + e.program + QLatin1Char('\n') +
                         QString::number(e.line);
    ui::port().message(text, ui::Icon::Stop, ui::Buttons::Ok, QStringLiteral("HIBA"));
    return Reaction::CarryOn;
}

Reaction hibakezelo_semmi(const ErrorInfo &) { return Reaction::CarryOn; }

Reaction hibakezelo(const ErrorInfo &e) {
    ui::Port &ui = ui::port();
    // The log goes through its own file, never through the local data engine, so the
    // cursor the failing code had selected stays selected.
    try {
        LocalDb naplo;
        naplo.open();
        ui.showWait(QStringLiteral("Hiba naplózása..."));
        naplo.logError(QString::number(e.number),
                       errorMessageKey(withoutPasswords(e.text), e.line, e.program),
                       globals().alk_kod, globals().verzioszam);
    } catch (const std::exception &x) {
        // A log that cannot be written is as broken as one that cannot be opened. Both
        // failures are told: the log's (which file, what was done, what the system said)
        // and the one that was to be logged, unless they are one.
        ui.clearWait();
        const QString logFailure = withoutPasswords(QString::fromUtf8(x.what()));
        QStringList causes{logFailure};
        if (logFailure.trimmed() != withoutPasswords(e.text).trimmed())
            causes << QStringLiteral("A naplózandó hiba: ") + errorText(e);
        fatal(QStringLiteral("Végzetes hiba történt, a programból ki kell lépni!"), causes);
        // Whatever fails while the program shuts down is ignored.
        setErrorHandler(hibakezelo_semmi);
        return Reaction::Quit;
    }

    const Rule *rule = ruleFor(e.number);
    Reaction reaction = Reaction::CarryOn;
    if (!rule) {
        ui.showWait(QStringLiteral("Hiba naplózása megtörtént."));
    } else {
        switch (rule->kind) {
        case Kind::FatalInSetup:
            if (e.program.contains(QLatin1String(".INIT")))
                reaction = fatal(ruleMessage(*rule, e.concerns), {errorText(e)});
            break;
        case Kind::Fatal:
            reaction = fatal(ruleMessage(*rule, e.concerns), {errorText(e)});
            break;
        case Kind::WaitRetry:
            // No limit: the lock is waited for as long as another user holds it.
            ui.waitFor(QStringLiteral("Várakozás a rekordra..."), 1000);
            reaction = Reaction::Retry;
            break;
        case Kind::Ask: {
            const ui::Answer a = ui.message(ruleMessage(*rule, e.concerns), ui::Icon::Question,
                                            ui::Buttons::RetryCancel, QStringLiteral("Súlyos hiba"));
            reaction = a == ui::Answer::Retry ? Reaction::Retry : Reaction::Quit;
            break;
        }
        }
    }
    // The handler leaves no notice behind, whichever way it goes.
    ui.clearWait();
    return reaction;
}

} // namespace tez
