// The failure of a database operation, as the client reports it to the program.
#pragma once

#include "platform/value/error.h"

#include <string>
#include <vector>

namespace tez::ado {

// One diagnostic record of the server or driver.
struct Diagnostic {
    std::string sqlState;  // five characters, empty when the source has none
    int nativeNumber = 0;  // the server's or engine's own error number
    std::string message;   // vendor and driver prefixes ("[unixODBC][FreeTDS]...") stripped
};

// A failed connect, statement, fetch or commit. Carries the first error record's native
// number and SQLSTATE, and a message made of every record's text (one per line).
// The message never holds a password of the connection string.
class Error : public tez::AppError {
public:
    enum class Kind {
        General,      // the server or engine refused the statement
        Connect,      // the connection could not be opened, or is not open
        Timeout,      // the command time-out ended the command (SQLSTATE HYT00)
        NoRow,        // a scalar query returned no row
        Usage,        // the program asked for something malformed (bad connection string,
                      // a parameter too long for its declared size, a missing procedure...)
    };

    Error(Kind kind, const std::string &message, int nativeNumber = 0, std::string sqlState = {});
    // From the records of one failure; the first record that is no warning leads.
    Error(Kind kind, std::vector<Diagnostic> records);

    Kind kind() const { return kind_; }
    int nativeNumber() const { return native_; }
    const std::string &sqlState() const { return sqlState_; }
    const std::vector<Diagnostic> &records() const { return records_; }

private:
    Kind kind_;
    int native_ = 0;
    std::string sqlState_;
    std::vector<Diagnostic> records_;
};

// Removes the bracketed vendor, driver and server prefixes from a driver message:
// "[unixODBC][FreeTDS][SQL Server]Login failed" -> "Login failed".
std::string stripVendorPrefixes(std::string_view message);

} // namespace tez::ado
