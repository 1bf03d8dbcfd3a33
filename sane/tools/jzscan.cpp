// jzscan: scans with a driver through the object face of libsane-jzsane and
// writes every page as a bitmap file.
//
//   jzscan --list
//   jzscan --device VID:PID [--set TITLE=VALUE]... [--timeout SECONDS] [--out DIR] [--dialog]
//
// --dialog shows the device's settings window first and scans once it is
// confirmed, with the progress window; without a display it scans without
// windows.
//
// TITLE is an option title the face binds to a slot (for example 分辨率,
// 颜色模式, 扫描页面). One line per page goes to standard output; the exit
// status is 0 after a finished scan, 1 on a failure, 2 on bad arguments.
#include <sane/sane.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "jzsane.h"
#include "jzsane_face.h"

namespace {

using option_slot = int (ISaneInvoker::*)();

struct titled_option {
    const char* title;
    option_slot slot;
};

#define JZSCAN_TITLE(name, title) {title, &ISaneInvoker::option_id_##name},
constexpr titled_option kOptions[] = {JZSANE_TITLED_OPTIONS(JZSCAN_TITLE)};
#undef JZSCAN_TITLE

constexpr int kBool = 1, kInt = 2, kFixed = 3, kString = 4;

struct arguments {
    bool list = false;
    uint32_t id = 0;
    bool has_id = false;
    std::vector<std::pair<std::string, std::string>> settings;
    double timeout_seconds = 120;
    std::string out = ".";
    bool dialog = false;
};

int usage() {
    std::fprintf(stderr,
                 "usage: jzscan --list\n"
                 "       jzscan --device VID:PID [--set TITLE=VALUE]... [--timeout SECONDS] "
                 "[--out DIR] [--dialog]\n");
    return 2;
}

bool parse_id(const char* text, uint32_t& id) {
    unsigned vid = 0, pid = 0;
    char tail = 0;
    if (std::sscanf(text, "%x:%x%c", &vid, &pid, &tail) != 2 || vid > 0xFFFF || pid > 0xFFFF) {
        return false;
    }
    id = vid << 16 | pid;
    return true;
}

bool parse(int argc, char** argv, arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--list") {
            args.list = true;
        } else if (arg == "--device" && has_value) {
            if (!parse_id(argv[++i], args.id)) return false;
            args.has_id = true;
        } else if (arg == "--set" && has_value) {
            const std::string setting = argv[++i];
            const size_t eq = setting.find('=');
            if (eq == std::string::npos) return false;
            args.settings.emplace_back(setting.substr(0, eq), setting.substr(eq + 1));
        } else if (arg == "--timeout" && has_value) {
            char* end = nullptr;
            args.timeout_seconds = std::strtod(argv[++i], &end);
            if (*end || args.timeout_seconds < 0) return false;
        } else if (arg == "--out" && has_value) {
            args.out = argv[++i];
        } else if (arg == "--dialog") {
            args.dialog = true;
        } else {
            return false;
        }
    }
    return args.list || args.has_id;
}

int list_devices() {
    const SANE_Device** devices = nullptr;
    if (sane_jzsane_get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD) {
        std::fprintf(stderr, "jzscan: cannot list devices\n");
        return 1;
    }
    for (const SANE_Device** d = devices; d && *d; ++d) {
        std::printf("%s\t%s\t%s\t%s\n", (*d)->name, (*d)->vendor, (*d)->model, (*d)->type);
    }
    return 0;
}

// Sets one titled option from its text form; false with a message otherwise.
bool apply_setting(ISaneInvoker& scanner, const std::string& title, const std::string& text) {
    int id = -1;
    for (const titled_option& option : kOptions) {
        if (title == option.title) id = (scanner.*option.slot)();
    }
    int type = 0, constraint = 0, size = 0;
    if (id < 0 || !scanner.option_info(id, &type, &constraint, &size)) {
        std::fprintf(stderr, "jzscan: the device has no option '%s'\n", title.c_str());
        return false;
    }
    std::vector<uint8_t> value(std::max<size_t>(text.size() + 1, 8), 0);
    char* end = nullptr;
    switch (type) {
        case kBool:
            value[0] = text == "true" || text == "1";
            end = const_cast<char*>("");
            break;
        case kInt: {
            const auto number = static_cast<int32_t>(std::strtol(text.c_str(), &end, 10));
            std::memcpy(value.data(), &number, sizeof number);
            break;
        }
        case kFixed: {
            const float number = std::strtof(text.c_str(), &end);
            std::memcpy(value.data(), &number, sizeof number);
            break;
        }
        case kString:
            std::memcpy(value.data(), text.c_str(), text.size());
            end = const_cast<char*>("");
            break;
        default:
            std::fprintf(stderr, "jzscan: option '%s' takes no value\n", title.c_str());
            return false;
    }
    if (text.empty() || *end) {
        std::fprintf(stderr, "jzscan: '%s' is not a value for '%s'\n", text.c_str(), title.c_str());
        return false;
    }
    const int result = scanner.set_value(id, value.data());
    if (result != 0) {
        std::fprintf(stderr, "jzscan: setting '%s' to '%s' failed (%d)\n", title.c_str(),
                     text.c_str(), result);
        return false;
    }
    return true;
}

bool write_page(IScanImg& page, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> chunk(4 << 20);
    const uint64_t size = page.data_size();
    for (uint64_t offset = 0; offset < size && out;) {
        auto length = static_cast<uint32_t>(std::min<uint64_t>(chunk.size(), size - offset));
        if (page.copy_data(chunk.data(), &length, static_cast<uint32_t>(offset),
                           static_cast<uint32_t>(offset >> 32)) != 0) {
            return false;
        }
        out.write(chunk.data(), length);
        offset += length;
    }
    return static_cast<bool>(out);
}

// Writes every queued page; false when one cannot be written.
bool save_pages(ISaneInvoker& scanner, const std::string& folder, int& pages) {
    while (IScanImg* page = scanner.take_image()) {
        char name[32];
        std::snprintf(name, sizeof name, "page_%04d.bmp", ++pages);
        const std::string path = folder + "/" + name;
        const bool written = write_page(*page, path);
        // Pages too large for memory come from a mapped file, named here.
        const std::string store = *page->file_path() ? page->file_path() : "memory";
        std::printf("page %d: %dx%d %d bits %llu bytes from %s -> %s%s\n", pages, page->width(),
                    page->height(), page->bits_per_pixel(),
                    static_cast<unsigned long long>(page->data_size()), store.c_str(), path.c_str(),
                    written ? "" : " (write failed)");
        std::fflush(stdout);
        page->release();
        if (!written) return false;
    }
    return true;
}

// Waits for the scan's end, saving pages as they come. The finish event is
// read here rather than through wait_images, which would swallow it when it
// arrives together with the last page.
int scan(ISaneInvoker& scanner, const arguments& args) {
    const int started = scanner.start();
    if (started != 0) {
        std::printf("start failed: %d (%s)\n", started,
                    sane_jzsane_strstatus(static_cast<SANE_Status>(started)));
        return 1;
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                             std::chrono::duration<double>(args.timeout_seconds));
    int pages = 0;
    for (;;) {
        if (!save_pages(scanner, args.out, pages)) return 1;
        const int event = scanner.next_event();
        if (event == 11) {
            if (!save_pages(scanner, args.out, pages)) return 1;
            std::printf("scan finished: %d pages%s\n", pages,
                        scanner.is_online() ? "" : ", device gone");
            return 0;
        }
        if (args.timeout_seconds > 0 && clock::now() > deadline) {
            scanner.stop();
            std::printf("timed out after %d pages\n", pages);
            return 1;
        }
        if (event == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// With the progress window the wait for pages runs the windows, and the scan
// ends when a wait comes back empty: the window reports the end only after
// showing it, when every page has long been taken, and its cancel button
// stops the scan.
int scan_with_progress(ISaneInvoker& scanner, const arguments& args) {
    const int started = scanner.start();
    if (started != 0) {
        std::printf("start failed: %d (%s)\n", started,
                    sane_jzsane_strstatus(static_cast<SANE_Status>(started)));
        return 1;
    }
    int pages = 0;
    while (scanner.wait_images(-1) > 0) {
        if (!save_pages(scanner, args.out, pages)) return 1;
    }
    std::printf("scan finished: %d pages\n", pages);
    return 0;
}

// The settings window until the user confirms it, then the scan.
int scan_with_dialogs(ISaneInvoker& scanner, const arguments& args) {
    if (!scanner.show_settings(nullptr, false, false)) {
        std::fprintf(stderr, "jzscan: no window can be shown; scanning without\n");
        return scan(scanner, args);
    }
    // Its "确定" ends this wait and closes it.
    scanner.wait_images(-1);
    if (!scanner.show_progress(nullptr)) return scan(scanner, args);
    return scan_with_progress(scanner, args);
}

int scan_device(const arguments& args) {
    ISaneInvoker* scanner = nullptr;
    const int opened = open_scanner(args.id, &scanner);
    if (opened != 0) {
        std::fprintf(stderr, "jzscan: no device %04x:%04x (%d)\n", args.id >> 16, args.id & 0xFFFF,
                     opened);
        return 1;
    }
    scanner->set_header_mode(1);
    int result = 0;
    for (const auto& [title, value] : args.settings) {
        if (!apply_setting(*scanner, title, value)) result = 1;
    }
    if (result == 0)
        result = args.dialog ? scan_with_dialogs(*scanner, args) : scan(*scanner, args);
    scanner->release();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    arguments args;
    if (!parse(argc, argv, args)) return usage();
    initialize(nullptr);
    const int result = args.list ? list_devices() : scan_device(args);
    uninitialize();
    return result;
}
