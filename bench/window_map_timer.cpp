// SPDX-License-Identifier: GPL-2.0-or-later
// Starts a program and prints the milliseconds from its start to the first top-level window it
// maps on the X display, then ends it. Usage: window_map_timer <program> [arguments...]
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // The program to start is needed at least.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "window_map_timer: no X display\n");
        return 1;
    }
    // The root window of the first screen.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure notify on the root delivers a MapNotify for each child of the root, that is,
    // each top-level window.
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    // The reply comes only after the server has handled the change, so a window mapped right after
    // the fork is not missed.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); // the mask is in place

    // Taken before the fork, so the time for fork and exec is part of the result.
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        // If exec fails, the child exits with 127 and maps nothing. The parent then waits until
        // the poll times out.
        _exit(127);
    }

    double mappedMs = -1;
    pollfd display{xcb_get_file_descriptor(x), POLLIN, 0};
    // Gives up when 20 s pass without any X event or when poll fails. It stops after the first
    // map.
    while (mappedMs < 0 && poll(&display, 1, 20'000) > 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            // The top bit only marks events sent by other clients. Override-redirect windows such
            // as menus and tooltips are not counted.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY
                && !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect && mappedMs < 0)
                mappedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            free(event);
        }
        if (xcb_connection_has_error(x))
            break;
    }
    // The program is ended whether or not it mapped a window, and it is reaped.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(x);
    if (mappedMs < 0) {
        std::fprintf(stderr, "window_map_timer: %s mapped no window\n", argv[1]);
        return 1;
    }
    std::printf("%.2f\n", mappedMs);
    return 0;
}
