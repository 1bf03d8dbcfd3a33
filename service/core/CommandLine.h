// The process's command line: with no arguments the service runs; the
// informational options print and end the process.
#pragma once

#include <string>

enum class CommandLineResult {
    run,      // no arguments: run the service
    done,     // an option printed what it was asked for
    refused,  // an argument the service does not know; the reason went to stderr
};

CommandLineResult HandleCommandLine(int argc, char** argv);

// The commented config.ini shipped beside an installed scanhost, or an empty
// text when this scanhost does not run from an installed tree.
std::string InstalledDefaultConfig();
