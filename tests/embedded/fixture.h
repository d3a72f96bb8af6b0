// Small helpers of the embedded-default tests: a scratch folder, databases built from
// nothing, connections opened as the program opens them.
#pragma once

#include "common/files.h"

#include "embedded/demo.h"
#include "embedded/standins.h"
#include "platform/ado/connection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace fixture {

using tez::embedded::Catalog;

// The moment the stand-ins take as now in the tests.
inline tez::DateTime fixedNow() { return tez::DateTime::fromParts(2024, 3, 15, 14, 30, 5); }

inline tez::embedded::StandInOptions fixedClock() {
    tez::embedded::StandInOptions o;
    o.now = fixedNow;
    return o;
}

// Opens a demo database with its stand-ins registered, as start-up does.
inline std::unique_ptr<tez::ado::Connection> open(const tez::embedded::DemoFiles &files, Catalog c) {
    auto conn = std::make_unique<tez::ado::Connection>();
    conn->open(tez::embedded::connectionString(files, c));
    if (c != Catalog::ChatLog)
        tez::embedded::registerStandIns(*conn, tez::embedded::catalogueDatabase(c), fixedClock());
    return conn;
}

inline std::int64_t count(tez::ado::Connection &conn, const std::string &sql,
                          const std::vector<tez::Cell> &args = {}) {
    return conn.scalar(sql, args).toInt64().value_or(-1);
}

// A fresh copy of one demo, built once per test program with the clock above.
class DemoCopy {
public:
    DemoCopy() {
        static QTemporaryDir master;
        static const tez::embedded::DemoFiles built = [] {
            const auto files = tez::embedded::demoFiles(master.path());
            tez::embedded::SampleOptions samples;
            samples.now = fixedNow();
            samples.adminDigest = QStringLiteral("0123456789abcdef0123456789abcdef");
            for (Catalog c : {Catalog::Tool, Catalog::TGlobal, Catalog::TGame, Catalog::ChatLog})
                tez::embedded::createDatabase(files.database(c), c, &samples);
            return files;
        }();
        files_ = tez::embedded::demoFiles(dir_.path());
        for (Catalog c : {Catalog::Tool, Catalog::TGlobal, Catalog::TGame, Catalog::ChatLog})
            if (!QFile::copy(built.database(c), files_.database(c)))
                ADD_FAILURE() << "cannot copy the demo database";
    }
    const tez::embedded::DemoFiles &files() const { return files_; }

private:
    QTemporaryDir dir_;
    tez::embedded::DemoFiles files_;
};

} // namespace fixture
