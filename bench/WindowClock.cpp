// Times a desktop program from outside, on the X server it draws on: starts
// it and reports when its first window is mapped, when that window's first
// pixels are drawn, when the first process of its web engine starts, and the
// memory of its process tree once it has been running for a while; then ends
// it. Nothing is asked of the program, so any two are measured the same way:
// bench/desktop_bench.sh sets the desktop program beside a bare browser window.
//
//   quorvane_window_clock [--rest-ms N] -- PROGRAM [ARGUMENT...]
//
// Prints, in ms from just before the program is started:
//   window mapped N ms
//   first frame N ms
//   engine started N ms
//   memory at rest: N MB proportional, N MB resident summed
// Ends 0 when it saw all of them; a figure it did not see is a FAILED line.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProcessMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kUsage[] =
    "Usage: quorvane_window_clock [--rest-ms N] -- PROGRAM [ARGUMENT...]\n"
    "Starts PROGRAM on $DISPLAY and prints, in ms from its start, when its first window\n"
    "is mapped and first drawn and when its web engine's first process starts; after\n"
    "--rest-ms (8000), the memory of its process tree. Then ends it.\n";

struct Options {
    int restMs = 8000;
    std::vector<char*> program;  // null-terminated, for execvp
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "--rest-ms" && i + 1 < argc) {
            options.restMs = std::atoi(argv[++i]);
            if (options.restMs <= 0) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    for (; i < argc; ++i) {
        options.program.push_back(argv[i]);
    }
    if (options.program.empty()) {
        return std::nullopt;
    }
    options.program.push_back(nullptr);
    return options;
}

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, length, name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The process that owns `window`, by the _NET_WM_PID its toolkit sets; 0 when unknown.
pid_t WindowPid(xcb_connection_t* x, xcb_window_t window, xcb_atom_t pidAtom) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
        return 0;
    }
    return static_cast<pid_t>(*static_cast<std::uint32_t*>(xcb_get_property_value(reply.get())));
}

// Whether one of `parent`'s child processes is the web engine's.
bool HasEngineChild(pid_t parent) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(parent) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child) {
            std::ifstream commandLine("/proc/" + std::to_string(child) + "/cmdline");
            std::string program;
            std::getline(commandLine, program, '\0');
            if (program.find("QtWebEngineProcess") != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

void EndProgram(pid_t program) {
    ::kill(-program, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(program, nullptr, WNOHANG) == program) {
            return;
        }
        ::usleep(50 * 1000);
    }
    ::kill(-program, SIGKILL);
    ::waitpid(program, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    // Whatever becomes of the output, the program is ended at the end.
    ::signal(SIGPIPE, SIG_IGN);
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }

    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(
        xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* x = connection.get();
    if (xcb_connection_has_error(x) != 0) {
        std::cerr << "quorvane_window_clock: cannot open the display" << std::endl;
        return 1;
    }
    const xcb_query_extension_reply_t* damageExtension = xcb_get_extension_data(x, &xcb_damage_id);
    if (damageExtension == nullptr || damageExtension->present == 0) {
        std::cerr << "quorvane_window_clock: the X server has no DAMAGE extension" << std::endl;
        return 1;
    }
    std::free(xcb_damage_query_version_reply(x, xcb_damage_query_version(x, 1, 1), nullptr));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pidAtom = Atom(x, "_NET_WM_PID");
    // Top-level windows are the root's children: their creation and mapping
    // are reported here. The round trip makes sure of that before the start.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    const Clock::time_point start = Clock::now();
    const pid_t program = ::fork();
    if (program < 0) {
        std::perror("quorvane_window_clock: fork");
        return 1;
    }
    if (program == 0) {
        ::setpgid(0, 0);  // its own group, which is ended as a whole
        ::execvp(options->program[0], options->program.data());
        std::perror("quorvane_window_clock: cannot start the program");
        ::_exit(127);
    }
    ::setpgid(program, program);
    const auto msSinceStart = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };

    std::optional<long long> mapped;
    std::optional<long long> firstFrame;
    std::optional<long long> engineStarted;
    xcb_window_t window = XCB_WINDOW_NONE;
    const Clock::time_point rest = start + std::chrono::milliseconds(options->restMs);
    Clock::time_point nextScan = start;
    bool ended = false;
    while (Clock::now() < rest) {
        pollfd ready{xcb_get_file_descriptor(x), POLLIN, 0};
        ::poll(&ready, 1, 2);
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event,
                                                                                   &std::free);
            const int type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched from its creation, so that no drawing before the
                // map is seen goes unreported; a window gone already only
                // earns an error event, ignored below.
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                xcb_damage_create(x, xcb_generate_id(x), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(x);
            } else if (type == XCB_MAP_NOTIFY && !mapped) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (WindowPid(x, map->window, pidAtom) == program) {
                    mapped = msSinceStart();
                    window = map->window;
                }
            } else if (type == damageExtension->first_event + XCB_DAMAGE_NOTIFY && mapped &&
                       !firstFrame) {
                const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                if (damage->drawable == window) {
                    firstFrame = msSinceStart();
                }
            }
        }
        if (xcb_connection_has_error(x) != 0) {
            std::cerr << "quorvane_window_clock: lost the display" << std::endl;
            EndProgram(program);
            return 1;
        }
        if (!engineStarted && Clock::now() >= nextScan) {
            // Every 2 ms: a closer watch would take the processor from the
            // program it is timing.
            nextScan = Clock::now() + std::chrono::milliseconds(2);
            if (HasEngineChild(program)) {
                engineStarted = msSinceStart();
            }
        }
        if (::waitpid(program, nullptr, WNOHANG) == program) {
            ended = true;
            break;
        }
    }

    int status = 0;
    const auto report = [&status](const char* what, const std::optional<long long>& ms) {
        if (ms) {
            std::cout << what << " " << *ms << " ms" << std::endl;
        } else {
            std::cout << "FAILED: no " << what << " seen" << std::endl;
            status = 1;
        }
    };
    report("window mapped", mapped);
    report("first frame", firstFrame);
    report("engine started", engineStarted);
    if (ended) {
        std::cout << "FAILED: the program ended before it had run " << options->restMs << " ms"
                  << std::endl;
        return 1;
    }
    const quorvane::desktop::TreeMemory memory = quorvane::desktop::MemoryOfProcessTree(program);
    std::cout << "memory at rest: " << memory.proportionalKb / 1024 << " MB proportional, "
              << memory.residentKb / 1024 << " MB resident summed" << std::endl;
    EndProgram(program);
    return status;
}
