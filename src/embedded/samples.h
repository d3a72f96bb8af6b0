// Sample rows of the embedded databases: enough of everything that each screen is worth
// opening (accounts, some soft-deleted and some suspended; characters with items in the
// main backpack, a full backpack and one character online; cash-cabinet rows, one still
// without an item id; mounts; the three merchants' lists; the item and monster charts with
// Hungarian names; level and upgrade charts; server groups, addresses, machines and
// managers; staff members, menu rows reaching every screen, login scripts, versions,
// collected errors and workstation reports; a few days of chat log ending today).
#pragma once

#include "embedded/schema.h"
#include "platform/value/value.h"

#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tez::ado {
class Connection;
}

namespace tez::embedded {

// The item id of the first cash-cabinet item: a row's dlID is this + its dwID.
inline constexpr std::int64_t kCabinetItemIdBase = 8718968878589280256LL;
// The ids of the first two sample rows of TITEMTABLE, one apart above 2^62: no double
// tells them apart.
inline constexpr std::int64_t kSampleItemId1 = 8718968878589280256LL;
inline constexpr std::int64_t kSampleItemId2 = 8718968878589280257LL;

// The staff member of the highest level that the demo holds.
inline constexpr const char *kAdminLogin = "admin";
inline constexpr int kAdminLevel = 99;

struct SampleOptions {
    DateTime now;        // the moment the samples are dated from
    QString adminDigest; // the digest of the admin's password (tool database only)
};

// Fills a catalog created by createSchema (the chat log: creates its daily tables).
void fillSamples(ado::Connection &conn, Catalog c, const SampleOptions &options);

// A random password of letters and digits, from the system's secure random source.
QString randomPassword(int length = 12);

// One row for a catalogue table: the named columns take the given values, the other
// written columns the empty value of their type (0, "", false, 1900-01-01), and the columns
// the table supplies are left to it unless named. A name the table lacks is an error, or
// skipped when `lenient`.
using Values = std::vector<std::pair<std::string, Cell>>;
void insertRow(ado::Connection &conn, const catalog::TableInfo &table, const Values &values,
               bool lenient = false);

} // namespace tez::embedded
