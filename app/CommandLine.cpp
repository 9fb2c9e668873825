// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace brisklet {

namespace {

// The toolkit's own options: those followed by a value, then those that stand alone.
constexpr std::array<std::string_view, 9> kToolkitOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display",
    "-style", "-stylesheet", "-geometry", "-qwindowgeometry"};
// Options that stand alone: each is skipped on its own, with no value after it.
constexpr std::array<std::string_view, 3> kToolkitSwitches{"-reverse", "-widgetcount", "-nograb"};

std::string usage()
{
    return "Usage: brisklet [--help] [--version]\n"
           "\n"
           "A desktop front-end for a satellite receiver: it drives the receiver through its web\n"
           "interface and shows its live programme in the VLC media player. Everything else is set\n"
           "in the window.\n"
           "\n"
           "  -h, --help     show this help and end\n"
           "  -v, --version  show the version and end\n"
           "\n"
           "The windowing toolkit's own options (such as -platform or -display) are passed on to it.\n";
}

// Two leading dashes are cut to one before the lookup, so "--display" matches "-display" just as
// "-display" does; a name with three dashes keeps two and matches nothing.
template <std::size_t N>
bool isOneOf(std::string_view option, const std::array<std::string_view, N>& options)
{
    // The toolkit takes its options with one dash or two.
    if (option.starts_with("--"))
        option.remove_prefix(1);
    return std::find(options.begin(), options.end(), option) != options.end();
}

// Every error ends the program with exit code 2, its text led by the program's name and followed
// by a pointer to --help.
CommandLineAnswer error(const std::string& what)
{
    return {CommandLineAnswer::Action::Error, "brisklet: " + what + "\nTry 'brisklet --help'.\n", 2};
}

} // namespace

CommandLineAnswer readCommandLine(const std::vector<std::string>& arguments)
{
    // Index 0, the program's own name, is skipped. The first decisive argument wins: "--help
    // --bogus" shows the help, while "--bogus --help" is an error.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
            return {CommandLineAnswer::Action::Help, usage(), 0};
        if (argument == "--version" || argument == "-v")
            return {CommandLineAnswer::Action::Version, "brisklet " BRISKLET_VERSION "\n", 0};
        if (isOneOf(argument, kToolkitSwitches))
            continue;
        if (isOneOf(argument, kToolkitOptionsWithValue)) {
            // The next argument is taken as the value whatever it is, so in "-style --help" the
            // "--help" is the style's value; an option with nothing after it is an error.
            if (++i == arguments.size())
                return error("the option '" + argument + "' needs a value");
            continue;
        }
        // Any other dash-led word, a lone "-" included, is an unknown option; anything else is a
        // stray argument.
        if (argument.starts_with("-"))
            return error("unknown option '" + argument + "'");
        return error("unexpected argument '" + argument + "'");
    }
    // With no decisive argument the default answer stands: Run, no text, exit code 0.
    return {};
}

} // namespace brisklet
