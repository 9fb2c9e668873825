// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace brisklet::test {
namespace {

using Action = CommandLineAnswer::Action;

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments; // after the program's name
    Action action;
    int exitCode;
    const char* textHas;
};

void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ReadCommandLine, AnswersBeforeAnyWindow)
{
    const CommandLineCase& c = GetParam();
    std::vector<std::string> arguments{"brisklet"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandLineAnswer answer = readCommandLine(arguments);
    EXPECT_EQ(answer.action, c.action);
    EXPECT_EQ(answer.exitCode, c.exitCode);
    EXPECT_NE(answer.text.find(c.textHas), std::string::npos) << answer.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLine,
    ::testing::Values(CommandLineCase{"Nothing", {}, Action::Run, 0, ""},
                      CommandLineCase{"Help", {"--help"}, Action::Help, 0, "Usage: brisklet"},
                      CommandLineCase{"ShortHelp", {"-h"}, Action::Help, 0, "--version"},
                      CommandLineCase{"Version", {"--version"}, Action::Version, 0, "brisklet " BRISKLET_VERSION},
                      CommandLineCase{"HelpWinsOverALaterUnknown", {"--help", "--bogus"}, Action::Help, 0, "Usage"},
                      CommandLineCase{"ToolkitOptionWithValue", {"-platform", "offscreen"}, Action::Run, 0, ""},
                      CommandLineCase{"ToolkitOptionWithTwoDashes", {"--style", "fusion", "-reverse"}, Action::Run, 0, ""},
                      CommandLineCase{"ToolkitOptionMissingItsValue", {"-display"}, Action::Error, 2, "needs a value"},
                      CommandLineCase{"Unknown", {"--bogus"}, Action::Error, 2, "unknown option '--bogus'"},
                      CommandLineCase{"UnknownBeforeHelp", {"--bogus", "--help"}, Action::Error, 2, "--help"},
                      CommandLineCase{"Argument", {"file.ts"}, Action::Error, 2, "unexpected argument 'file.ts'"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// The real program, with no display and no platform set: anything that opened a window would
// fail to start instead of answering.
TEST(ProgramCommandLine, HelpVersionAndUnknownOptionsAnswerWithoutADisplay)
{
    struct Run {
        QStringList arguments;
        int exitCode;
        const char* stdoutHas;
        const char* stderrHas;
    };
    const Run runs[] = {{{"--help"}, 0, "Usage: brisklet", ""},
                        {{"--version"}, 0, "brisklet " BRISKLET_VERSION "\n", ""},
                        {{"--frobnicate"}, 2, "", "unknown option '--frobnicate'"}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.arguments.join(' ').toStdString());
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(BRISKLET_TEST_BUILD_DIR "/brisklet"), run.arguments);
        ASSERT_TRUE(program.waitForFinished(10'000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), run.exitCode);
        EXPECT_TRUE(program.readAllStandardOutput().contains(run.stdoutHas));
        EXPECT_TRUE(program.readAllStandardError().contains(run.stderrHas));
    }
}

} // namespace
} // namespace brisklet::test
