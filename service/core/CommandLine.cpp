/*
 * Handles the process's arguments: none runs the service, --help, -h and --version print and
 * finish, and anything else is refused with a hint on stderr. The help text reports live facts
 * rather than fixed ones. These are the listening host from config.ini, the port from config2.ini,
 * the folders and profile files in use, and the web folder. It also gives the selector and backend
 * libraries the dynamic linker actually resolved, and the driver picked by the selector's own rule
 * through scanner_selector.
 */
#include "core/CommandLine.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "JzBase.h"
#include "JzBaseStrings.h"
#include "core/util/ConfigFiles.h"
#include "core/util/InstalledData.h"
#include "driver_choice.h"

namespace {

// Any successful stat counts, so a folder of that name also exists.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The file an exported function was loaded from: tells which selector and
// backend the dynamic linker actually chose; empty when none was.
std::string LibraryOf(const char* symbol) {
    // RTLD_DEFAULT searches the symbols already loaded into the process; dladdr maps the address
    // to the file it came from, and realpath resolves links, falling back to the name as loaded.
    void* address = dlsym(RTLD_DEFAULT, symbol);
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return {};
    char real[PATH_MAX];
    return realpath(info.dli_fname, real) ? real : info.dli_fname;
}

// The driver library the selector will load, by the same rule it follows,
// and what chose it.
std::string ChosenDriver(const std::string& selector) {
    std::string config_value;
    const std::string env_value = scanner_selector::ConfiguredDriver(config_value);
    const std::string path = scanner_selector::DriverLibraryPath(
        env_value, config_value, selector.substr(0, selector.rfind('/') + 1));
    // The environment value wins over config.ini, the same order the reason below is chosen in.
    const std::string& value = env_value.empty() ? config_value : env_value;
    if (path.empty()) return "none: '" + value + "' names no driver";
    const char* by = !env_value.empty()      ? "chosen by SCANHOST_DRIVER"
                     : !config_value.empty() ? "chosen by config.ini [driver] library"
                                             : "the default";
    // For example "/opt/d/libdrv.so (missing; the default)" when the default path has no file
    // behind it.
    return path + (Exists(path) ? " (" : " (missing; ") + by + ")";
}

std::string WebFolder(const ConnectSettings& connect) {
    const std::string folder =
        connect.web_folder.empty() ? InstalledDataPath("web") : connect.web_folder;
    char real[PATH_MAX];
    // realpath fails when the folder does not exist, and the unresolved path is then marked as
    // missing.
    return realpath(folder.c_str(), real) ? real : folder + " (missing)";
}

void PrintVersion() { std::printf("scanhost %s\n", SCANHOST_VERSION); }

void PrintFile(const char* name, const char* holds) {
    const std::string path = ConfigFilePath(name);
    // The name is padded to 14 columns; the second line passes an empty name so the path lines up
    // under the description.
    std::printf("  %-14s %s%s\n  %-14s %s\n", name, holds, Exists(path) ? "" : " (not created yet)",
                "", path.c_str());
}

void PrintHelp() {
    int port = 38999;
    // The same file, section, key and default 38999 that RunVersion2 opens its server on, so the
    // help shows the port actually used.
    JzBase_GetProfileInt(ConfigFilePath("config2.ini").c_str(), "connect", "port", 38999, &port);
    const ConnectSettings connect = ReadConnectSettings();
    const std::string default_config = InstalledDefaultConfig();
    std::printf(
        "Usage: scanhost [--help | --version]\n"
        "\n"
        "Local scanning service: web pages in this computer's browser connect to it over a\n"
        "WebSocket and drive the scanners. Without arguments it runs in the foreground until\n"
        "SIGINT or SIGTERM; as a per-session service: systemctl --user start scanhost\n"
        "\n"
        "  --help      this text, with the folders, files and driver in use\n"
        "  --version   the version\n"
        "\n"
        "Listens on %s:%d\n"
        "\n"
        "Folders in use:\n"
        "  configuration  %s\n"
        "  documents      %s\n"
        "  temporary      %s\n"
        "  web app        %s\n"
        "  (chosen by SCANHOST_CONFIG_DIR, else XDG_CONFIG_HOME; SCANHOST_DOCUMENTS_DIR, else\n"
        "  the XDG documents folder; TMPDIR; config.ini [connect] webFolder)\n"
        "\n"
        "Configuration files:\n",
        connect.host.c_str(), port, jzbase::ConfigPath().c_str(), jzbase::DocumentsPath().c_str(),
        jzbase::TmpPath().c_str(), WebFolder(connect).c_str());
    PrintFile("config.ini", "protocol version, listening address and connection limits");
    PrintFile("config2.ini", "port, where and how pages are saved");
    PrintFile("config1.ini", "protocol version 1: settings per scanner");
    PrintFile("newConfig2.db", "image batches, saved files, last device settings");
    PrintFile("scanhost.log", "log");
    if (!default_config.empty())
        std::printf("  defaults of config.ini, copied on first start: %s\n",
                    default_config.c_str());
    const std::string selector = LibraryOf("jz_scanner_initialize");
    const std::string backend = LibraryOf("sane_jzsane_init");
    std::printf(
        "\n"
        "Scanner driver:  %s\n"
        "Driver selector: %s\n"
        "SANE backend:    %s\n",
        ChosenDriver(selector).c_str(), selector.empty() ? "(not loaded)" : selector.c_str(),
        backend.empty() ? "(not loaded)" : backend.c_str());
}

struct Option {
    const char* name;
    void (*print)();
};

constexpr Option kOptions[] = {
    {"--help", PrintHelp},
    {"-h", PrintHelp},
    {"--version", PrintVersion},
};

}  // namespace

std::string InstalledDefaultConfig() {
    const std::string path = InstalledDataPath("config.ini");
    char real[PATH_MAX];
    // Empty both when no installed path exists and when the file is not there, since realpath then
    // fails.
    return !path.empty() && realpath(path.c_str(), real) ? real : std::string();
}

CommandLineResult HandleCommandLine(int argc, char** argv) {
    if (argc <= 1) return CommandLineResult::run;
    const Option* chosen = nullptr;
    // The scan does not stop at a match; the names are distinct, so at most one option is chosen.
    for (const Option& option : kOptions)
        if (std::strcmp(argv[1], option.name) == 0) chosen = &option;
    // "scanhost --help x" reports "unexpected argument 'x'" from argv[2]; "scanhost -v" reports
    // "unknown argument '-v'" from argv[1].
    if (!chosen || argc > 2) {
        std::fprintf(stderr, "scanhost: %s '%s'\nTry 'scanhost --help'.\n",
                     chosen ? "unexpected argument" : "unknown argument", argv[chosen ? 2 : 1]);
        return CommandLineResult::refused;
    }
    chosen->print();
    return CommandLineResult::done;
}
