// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

namespace brisklet {

// What the command line asks for, decided before any window or display is opened.
struct CommandLineAnswer {
    enum class Action { Run, Help, Version, Error } action = Action::Run;
    std::string text;  // for Help, Version and Error: what to print
    int exitCode = 0;  // for everything but Run
};

// The program takes no arguments of its own beyond --help and --version; the windowing
// toolkit's options (-platform, -display, -style, ...) pass through to it.
CommandLineAnswer readCommandLine(const std::vector<std::string>& arguments);

} // namespace brisklet
