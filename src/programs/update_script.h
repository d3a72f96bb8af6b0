// The update script: finishes replacing the files that were in use once this process has
// ended, then starts the program again. On Windows it is frissites.bat, which polls the
// process list for this process's id with the system's tasklist; elsewhere it is the shell
// script frissites.sh beside it, which waits for the same id.
//
// Each replaced file is kept aside as `<file>.del` until the restarted program has started.
// When it has not (the shell script: it ended with an error within ten seconds; the batch
// file, as far as cmd.exe tells: `start` failed or no such process runs five seconds later),
// the script puts every kept file back, writes the line of startFailedFile() and starts the
// program again, so the workstation is left with the program that ran before.
#pragma once

#include <QString>
#include <QStringList>

namespace tez {

class UpdateScript {
public:
    enum class Kind { Batch, Shell };
    static constexpr Kind kNative =
#ifdef _WIN32
        Kind::Batch;
#else
        Kind::Shell;
#endif

    // What the script waits for and starts again.
    struct Process {
        qint64 pid = 0;           // this process's id
        QString exeName;          // the executable's bare file name ("tezdesk.exe")
        QString restartProgram;   // the full path the shell script starts again
    };

    UpdateScript(const QString &folder, const Process &process, Kind kind = kNative);

    static QString fileName(Kind kind);  // "frissites.bat" or "frissites.sh"
    // The file in the program folder that tells the next start that the update was undone.
    static QString startFailedFile();    // "frissites.hiba"
    QString path() const;
    Kind kind() const { return kind_; }

    // The script's lines (without line ends).
    QStringList headLines() const;
    QStringList fileLines(const QString &target) const;  // `target`: the full path
    // The restart and its check, over the files appended so far.
    QStringList tailLines() const;

    // Writes the head, replacing any earlier script (and forgetting the files appended);
    // appends a file's lines; appends the tail. Each gives false when the file cannot be
    // written.
    bool writeHead();
    bool appendFile(const QString &target);
    bool writeTail();

private:
    bool write(const QStringList &lines, bool append);

    QString folder_;
    Process process_;
    Kind kind_;
    QStringList targets_;
};

} // namespace tez
