/*
 * Checks how a registry path is cut into root, key and value name, and how reads and writes report
 * failure. Path parsing and the refusal of bad roots are tested on every platform; the rest splits
 * into a Windows test against the real registry and a test for other systems, where nothing is
 * found and nothing can be written.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

namespace {

using tez::registry::Root;

// The part before the first backslash names the root, in short or long form and in either case;
// the part after the last one is the value name. HKU\Value has a single backslash, so its key is
// empty, and HKCU alone has none and is refused.
TEST(RegistryPath, CutsRootKeyAndValueName) {
    struct Case {
        const char *path;
        bool ok;
        Root root;
        const char *key;
        const char *value;
    } cases[] = {
        {R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\ProxyEnable)", true,
         Root::CurrentUser, R"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)",
         "ProxyEnable"},
        {R"(hkey_local_machine\SOFTWARE\x\Name)", true, Root::LocalMachine, R"(SOFTWARE\x)", "Name"},
        {R"(HKCR\.txt\)", true, Root::ClassesRoot, ".txt", ""}, // the key's default value
        {R"(HKU\Value)", true, Root::Users, "", "Value"},
        {R"(HKEY_CURRENT_CONFIG\a\b)", true, Root::CurrentConfig, "a", "b"},
        {R"(HKXX\Software\Name)", false, Root::CurrentUser, "", ""},
        {"HKCU", false, Root::CurrentUser, "", ""},
        {"", false, Root::CurrentUser, "", ""},
    };
    for (const auto &c : cases) {
        const auto p = tez::registry::parsePath(QString::fromUtf8(c.path));
        ASSERT_EQ(p.has_value(), c.ok) << c.path;
        // A refused path has no parts to compare, and reading them from an empty optional would be
        // undefined.
        if (!p)
            continue;
        EXPECT_EQ(p->root, c.root) << c.path;
        EXPECT_EQ(p->key, QString::fromUtf8(c.key)) << c.path;
        EXPECT_EQ(p->valueName, QString::fromUtf8(c.value)) << c.path;
    }
}

// A wrong root is the caller's mistake and has its own status, apart from a value that is merely
// absent. This holds on every platform.
TEST(Registry, BadRootIsReportedAsSuch) {
    const auto r = tez::registry::read(QStringLiteral(R"(HKXX\Software\Name)"));
    EXPECT_EQ(r.status, tez::registry::Status::BadPath);
    EXPECT_TRUE(r.value.isNull());
    QString why;
    EXPECT_FALSE(tez::registry::writeString(QStringLiteral("nowhere"), QStringLiteral("v"), &why));
    EXPECT_FALSE(why.isEmpty());
}

#ifdef _WIN32
TEST(Registry, ReadsTextAndReportsMissingValues) {
    ASSERT_TRUE(tez::registry::available());
    // SystemRoot is present on any Windows installation, so the test needs to write nothing
    // beforehand. The second path lacks even its key, and that too counts as not found.
    const auto r = tez::registry::read(
        QStringLiteral(R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRoot)"));
    ASSERT_EQ(r.status, tez::registry::Status::Found) << r.detail.toStdString();
    EXPECT_EQ(r.value.type(), tez::CellType::Text);
    EXPECT_EQ(tez::registry::read(QStringLiteral(R"(HKCU\Software\tezdesk-no-such-key\Value)"))
                  .status,
              tez::registry::Status::NotFound);
}
#else
TEST(Registry, PortableBuildFindsNothingAndWritesNothing) {
    EXPECT_FALSE(tez::registry::available());
    const auto r = tez::registry::read(
        QStringLiteral(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\ProxyEnable)"));
    // The path is well formed, so the answer is NotFound and not BadPath. Callers can then fall
    // back as they would for a missing value, while the detail text still gives a reason.
    EXPECT_EQ(r.status, tez::registry::Status::NotFound);
    EXPECT_TRUE(r.value.isNull());
    EXPECT_FALSE(r.detail.isEmpty());
    QString why;
    EXPECT_FALSE(tez::registry::writeString(QStringLiteral(R"(HKCU\Software\tezdesk\Value)"),
                                            QStringLiteral("v"), &why));
    EXPECT_FALSE(why.isEmpty());
}
#endif

} // namespace
