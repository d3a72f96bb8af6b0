// The error numbers the error handler reacts to, for every layer: each throws tez::AppError
// with one of these when its failure is of that kind. The numbers are stored in the local and
// the server error log, so each keeps its meaning for good.
//
// A failure that a database server or driver reports (ado::Error) carries kClientError with
// the server's own message, as does a registry value that cannot be read; the handler logs it
// and carries on. The server's native number stays in ado::Error::nativeNumber and is never
// thrown as an AppError number: it would collide with this list (a server's 1105 is no file
// write error).
#pragma once

namespace tez::errnum {

inline constexpr int kOther = 0;             // any failure without a number of its own
inline constexpr int kFileNotFound = 1;      // a file that should be there is missing
inline constexpr int kRecordOutOfRange = 5;  // a cursor write with the pointer at BOF/EOF, a bad record
inline constexpr int kDataTypeMismatch = 9;  // a value that its cursor column's type cannot hold
inline constexpr int kFieldNotFound = 12;    // no column (or table) of that name
inline constexpr int kCursorNotFound = 13;   // no open cursor of that name
inline constexpr int kNameInUse = 24;        // a cursor of that name is already open
inline constexpr int kTypeMismatch = 107;    // operator and operand types do not match
inline constexpr int kRecordLocked = 109;    // a row or table is locked by another user: wait
inline constexpr int kNeedsExclusive = 110;  // the file should have been opened exclusively
inline constexpr int kInvalidPath = 202;     // invalid path or file name
inline constexpr int kReadError = 1104;      // reading a file failed
inline constexpr int kWriteError = 1105;     // writing a file failed (disk full included)
inline constexpr int kInTransaction = 1106;  // the file is busy with a unit of work
inline constexpr int kInvalidHandle = 1111;  // invalid file handle
inline constexpr int kFileNotOpen = 1113;    // the file is not open
inline constexpr int kClientError = 1429;    // a database client or the registry failed
inline constexpr int kXmlError = 1435;       // an XML file could not be processed
inline constexpr int kDatabaseNotOpen = 1534;  // the local database is not open
inline constexpr int kLocalDbCorrupt = 1561;   // the local database is damaged
inline constexpr int kTagNotFound = 1683;    // no index tag of that name
inline constexpr int kAccessDenied = 1705;   // access to a file is denied
inline constexpr int kValueRefused = 1901;   // a settings value too long for its field, or not storable

} // namespace tez::errnum
