// The error numbers the error handler reacts to. Every layer throws tez::AppError with one of
// these when its failure is of that kind; the numbers are stored in the local and the server
// error log, so each keeps its meaning for good.
//
// A failure of a database server or driver is none of these: it is reported with its own
// message and reaches the handler as an unclassified failure (kOther). Never throw a
// server's native error number as an AppError number: it would collide with this list
// (a server's 1105 is no file write error).
#pragma once

namespace tez::errnum {

inline constexpr int kOther = 0;             // any failure without a number of its own
inline constexpr int kFileNotFound = 1;      // a file that should be there is missing
inline constexpr int kTypeMismatch = 107;    // operator and operand types do not match
inline constexpr int kRecordLocked = 109;    // a row or table is locked by another user: wait
inline constexpr int kNeedsExclusive = 110;  // the file should have been opened exclusively
inline constexpr int kInvalidPath = 202;     // invalid path or file name
inline constexpr int kReadError = 1104;      // reading a file failed
inline constexpr int kWriteError = 1105;     // writing a file failed (disk full included)
inline constexpr int kInTransaction = 1106;  // the file is busy with a unit of work
inline constexpr int kInvalidHandle = 1111;  // invalid file handle
inline constexpr int kFileNotOpen = 1113;    // the file is not open
inline constexpr int kXmlError = 1435;       // an XML file could not be processed
inline constexpr int kDatabaseNotOpen = 1534;  // the local database is not open
inline constexpr int kLocalDbCorrupt = 1561;   // the local database is damaged
inline constexpr int kAccessDenied = 1705;   // access to a file is denied

} // namespace tez::errnum
