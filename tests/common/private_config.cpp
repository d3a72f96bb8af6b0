// Linked into every test executable: before anything runs, the process gets a configuration
// folder of its own, so that no test reads or writes the user's ~/.config (the grids' saved
// column layouts, the protection key) and tests running side by side never share one. A
// fixture that needs a folder of its own still sets it; this is the floor under them. Plain
// C++: some test executables have no Qt.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace {

struct PrivateConfig {
    PrivateConfig() {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "tez-test-config-XXXXXX").string();
        if (ec || !mkdtemp(pattern.data())) {
            std::fprintf(stderr, "no private configuration folder under %s\n", pattern.c_str());
            std::abort();
        }
        path = pattern;
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        // A key file named from outside would be shared too.
        unsetenv("TEZDESK_PROTECT_KEY");
    }
    ~PrivateConfig() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const PrivateConfig kPrivateConfig;

} // namespace
