/*
 * Stores the number of each SIGUSR1 in a handler and logs it later, when
 * flush_device_list_signal_log is called. install saves the previous action so restore can put it
 * back, and g_installed makes repeated install or restore calls do nothing.
 */
#include "signal_log.h"

#include <csignal>

#include "log.h"

namespace jzsane {
namespace {

volatile sig_atomic_t g_pending_signal = 0;
struct sigaction g_previous_action;
bool g_installed = false;

void on_device_list_signal(int signal_number) { g_pending_signal = signal_number; }

}  // namespace

void install_device_list_signal() {
    if (g_installed) return;
    struct sigaction action {};
    action.sa_handler = on_device_list_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // If sigaction fails, g_installed stays false, so a later restore does nothing.
    g_installed = sigaction(SIGUSR1, &action, &g_previous_action) == 0;
}

void restore_device_list_signal() {
    if (!g_installed) return;
    sigaction(SIGUSR1, &g_previous_action, nullptr);
    g_installed = false;
}

void flush_device_list_signal_log() {
    const int signal_number = g_pending_signal;
    if (signal_number == 0) return;
    g_pending_signal = 0;
    log_printf(kLogInfo, "Device list changed (%d)...\n", signal_number);
}

}  // namespace jzsane
