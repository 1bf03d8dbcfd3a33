// Process entry: answers the informational options, gives a fresh
// configuration folder the commented defaults, prepares libcurl, creates the
// pump, runs the service thread to its end. SIGINT and SIGTERM ask the pump to return, so the
// normal teardown (servers closed, manager destroyed) runs before the process exits.
#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include "JzBase.h"
#include "core/CommandLine.h"
#include "core/ServiceThread.h"
#include "core/util/ConfigFiles.h"

namespace {

struct SignalWatch {
    JzPump pump;
    sigset_t set;
};

// Signals are blocked in every thread and taken here with sigwait, so the
// pump is asked to quit from an ordinary thread, not from a handler.
void* SignalThread(void* param) {
    auto* watch = static_cast<SignalWatch*>(param);
    int sig = 0;
    while (sigwait(&watch->set, &sig) == 0) {
        if (sig == SIGINT || sig == SIGTERM) {
            JzBase_QuitMsgPump(watch->pump);
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    switch (HandleCommandLine(argc, argv)) {
        case CommandLineResult::run:
            break;
        case CommandLineResult::done:
            return 0;
        case CommandLineResult::refused:
            return 2;
    }
    CopyDefaultConfig(InstalledDefaultConfig());

    signal(SIGPIPE, SIG_IGN);
    SignalWatch watch{};
    sigemptyset(&watch.set);
    sigaddset(&watch.set, SIGINT);
    sigaddset(&watch.set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &watch.set, nullptr);

    curl_global_init(CURL_GLOBAL_ALL);
    JzPump pump = nullptr;
    if (JzBase_CreateMsgPump(&pump) != 0) return 0;
    watch.pump = pump;
    pthread_t signal_thread;
    bool watching = pthread_create(&signal_thread, nullptr, SignalThread, &watch) == 0;

    JzThread service = nullptr;
    if (JzBase_OpenThread(ServiceThread, pump, &service) == 0) JzBase_CloseThread(service);

    if (watching) {
        pthread_kill(signal_thread, SIGTERM);  // ends the watch if no signal came
        pthread_join(signal_thread, nullptr);
    }
    JzBase_DestroyMsgPump(pump);
    curl_global_cleanup();
    return 0;
}
