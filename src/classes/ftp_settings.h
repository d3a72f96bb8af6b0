// The FTP server of the upload screen, from the [ftp] group of tezdesk.conf in the program
// folder:
//     [ftp]
//     host=ftp.example.com
//     ; port=21
//     user=feltolto
//     password=...
// The password is kept protected for the current user, as the settings file's passwords
// are: a clear password is still read, and the line is written back protected in its place
// (the rest of the file, comments included, stays as it was). A second password line is
// refused: the password then reads empty and passwordProblem names the file and the line.
#pragma once

#include <QString>

namespace tez {

struct FtpSettings {
    QString host;
    int port = 21;
    QString user;
    QString password;
    // Why the stored password could not be read (it then reads empty); empty when it could.
    // Read from tezdesk.conf as every program setting is (classes/conf_file.h).
    QString passwordProblem;
};

// Reads the [ftp] settings; every key may be missing (an empty host: nothing to connect to).
// Protects a clear password in the file when a key is at hand; a file that cannot be
// rewritten keeps its clear password (the upload goes on with it).
FtpSettings readFtpSettings();

} // namespace tez
