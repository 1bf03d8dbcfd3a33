// Signal 10 (SIGUSR1) tells the backend that the device list changed. Its
// handler only records the signal, which is all that is async-signal-safe;
// the log line is written at the backend's next safe point.
#pragma once

namespace jzsane {

void install_device_list_signal();
void restore_device_list_signal();
void flush_device_list_signal_log();

}  // namespace jzsane
