// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Failure.h"
#include "platform/PlayerSession.h"
#include "platform/ProcessStarter.h"
#include "platform/StartedPrograms.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <optional>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// One table row: the name GoogleTest uses for the instance, the line given to splitCommandLine,
// and the exact argument list it must return.
struct SplitCase {
    const char* name;
    const char* commandLine;
    QStringList expected;
};

// GoogleTest finds this PrintTo by argument-dependent lookup and uses it when it prints a
// parameter, so a failing row is shown by its name instead of its raw fields.
void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

class SplitCommandLineTable : public ::testing::TestWithParam<SplitCase> {};

// Rows are checked one by one. Blanks and tabs separate arguments, double quotes group them and
// may sit inside a word, and $, ~, *, backquotes, single quotes, backslash and ; stay literal
// characters.
TEST_P(SplitCommandLineTable, SplitsLikeWindows)
{
    EXPECT_EQ(splitCommandLine(QString::fromUtf8(GetParam().commandLine)), GetParam().expected);
}

// Trace of QuotesInsideAnArgumentJoin: "--url=" starts a word, the quote keeps the blank in "a b",
// and after the closing quote "c" continues the same word, giving "--url=a bc". The unquoted blank
// then starts "d".
const SplitCase kSplitCases[] = {
    {"BlanksSeparate", "pkill -x vlc", {"pkill", "-x", "vlc"}},
    {"RunsOfBlanksAndTabsSeparateOnce", "  a \t b   c  ", {"a", "b", "c"}},
    {"QuotesGroupBlanks", "\"/opt/my player/vlc\" --x \"a b\"", {"/opt/my player/vlc", "--x", "a b"}},
    {"QuotesInsideAnArgumentJoin", "--url=\"a b\"c d", {"--url=a bc", "d"}},
    {"TwoQuotesAreAnEmptyArgument", "prog \"\" x", {"prog", "", "x"}},
    {"TwoQuotesInsideAWordAddNothing", "ab\"\"cd", {"abcd"}},
    {"UnclosedQuoteRunsToTheEnd", "prog \"a b", {"prog", "a b"}},
    {"NothingIsExpanded", "echo $HOME ~ *.txt `id` 'a b' a\\b;rm", {"echo", "$HOME", "~", "*.txt", "`id`", "'a", "b'", "a\\b;rm"}},
    {"PlayerLineWithTranscodeChain",
     "\"/usr/bin/vlc\" --started-from-file http://box:31339/0,66,ff,100,ff --audio-track 0 "
     "--sout=#transcode{vcodec=DIV3,vb=128}:duplicate{dst=std{access=http,mux=asf,url=:}}",
     {"/usr/bin/vlc", "--started-from-file", "http://box:31339/0,66,ff,100,ff", "--audio-track", "0",
      "--sout=#transcode{vcodec=DIV3,vb=128}:duplicate{dst=std{access=http,mux=asf,url=:}}"}},
    {"EmptyLine", "", {}},
    {"OnlyBlanks", "   ", {}},
};

// The lambda names each instance after its row, so row names must be unique and use only
// characters GoogleTest allows in test names.
INSTANTIATE_TEST_SUITE_P(Lines, SplitCommandLineTable, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An unopenable file yields an empty array, so a missing file never equals non-empty expected
// bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The script prints every argument after the first in brackets, one per line. The expected text
// shows that the quoted words, the empty "" and $HOME;x reach the program unchanged, where a shell
// would have split or expanded them.
TEST(DetachedProcessStarter, StartsTheProgramWithQuotedArgumentsAndNoShell)
{
    QTemporaryDir dir;
    // The blank in the script's name checks that a quoted program path stays one argument.
    const QString script = dir.filePath(QStringLiteral("write args.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One argument a line, then a last line that tells the test the file is complete.
        file.write("#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\"\n"
                   "mv \"$out.tmp\" \"$out\"\n");
        file.close();
        // Owner execute permission lets the kernel run the file through its #! line.
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString output = dir.filePath(QStringLiteral("args.txt"));

    DetachedProcessStarter starter;
    // The first argument is the output path, which the script shifts off before printing the rest.
    starter.start(QStringLiteral("\"%1\" \"%2\" plain \"two words\" \"\" $HOME;x").arg(script, output));

    // The start is detached, so the test polls for up to 10 seconds. The script writes a .tmp file
    // and renames it, so once the output exists it already holds every line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(output); }, 10000));
    EXPECT_EQ(readFile(output), QByteArray("[plain]\n[two words]\n[]\n[$HOME;x]\n"));
}

TEST(DetachedProcessStarter, StartsAProgramFoundOnThePath)
{
    DetachedProcessStarter starter;
    // A bare name with no slash must be found in the program folders rather than taken as a path.
    EXPECT_NO_THROW(starter.start(QStringLiteral("true")));
}

TEST(DetachedProcessStarter, MissingProgramFailsNamingIt)
{
    DetachedProcessStarter starter;
    try {
        // The failure message must name the program path with its blank intact.
        starter.start(QStringLiteral("\"/nonexistent/brisklet player\" --x"));
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("/nonexistent/brisklet player")));
    }
}

TEST(DetachedProcessStarter, EmptyCommandLineFails)
{
    DetachedProcessStarter starter;
    // A line of blanks splits into no arguments, as the OnlyBlanks row shows, so there is no
    // program to start.
    EXPECT_THROW(starter.start(QStringLiteral("  ")), Failure);
}

// Watched starts, with a short watch so the tests need not wait seconds.
// As root the program runs as the player's account, which must be able to write in `dir`.
class WatchedStart : public ::testing::Test {
protected:
    // Only when running as root and a player account exists is dir handed to that account, so the
    // started shell can write its pid file there. A failed chown is recorded but the test goes on.
    WatchedStart()
    {
        const std::optional<PlayerAccount> account = lookUpPlayerAccount(playerAccountName());
        if (::geteuid() == 0 && account) {
            EXPECT_EQ(::chown(QFile::encodeName(dir.path()).constData(), account->uid, account->gid), 0);
        }
    }

    // The script is quoted into one sh -c argument. The callback stores each EarlyEnd in ended.
    // The last argument is passed as -1 unchanged.
    void startWatched(const QString& script)
    {
        starter.startWatched(QStringLiteral("sh -c \"%1\"").arg(script), [this](const EarlyEnd& end) { ended = end; }, -1);
    }

    QTemporaryDir records;
    // Members are built in declaration order, so records exists before starter takes its path.
    // Starts are recorded there, which is what StartedPrograms reads later. Programs ending within
    // 700 ms are reported.
    DetachedProcessStarter starter{std::chrono::milliseconds(700), DetachedProcessStarter::defaultProgramDirs(),
                                   records.path()};
    // Stays empty until the callback reports a program that ended within the watch.
    std::optional<EarlyEnd> ended;
    QTemporaryDir dir;
};

TEST_F(WatchedStart, ProgramEndingSoonIsReportedWithItsStatusAndLastLineOfEitherOutput)
{
    // The error line goes to stderr after "starting" on stdout, then two empty lines follow. The
    // expected lastLine shows that the empty lines are passed over and both outputs count.
    startWatched(QStringLiteral("echo starting; echo 'main error: no display' >&2; printf '\\n\\n'; exit 3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 5000));
    // The reported program is the first argument, sh, not the script run inside it.
    EXPECT_EQ(ended->program, QStringLiteral("sh"));
    EXPECT_EQ(ended->status, QStringLiteral("exit status 3"));
    EXPECT_EQ(ended->lastLine, QStringLiteral("main error: no display"));
    EXPECT_LT(ended->afterMs, 700);

    ended.reset();
    // $$ is the shell's own pid, so it sends SIGSEGV to itself. The status only has to start with
    // "signal 11", and with no output the last line is empty.
    startWatched(QStringLiteral("kill -SEGV $$"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 5000));
    EXPECT_TRUE(ended->status.startsWith(QStringLiteral("signal 11"))) << ended->status.toStdString();
    EXPECT_TRUE(ended->lastLine.isEmpty());
}

TEST_F(WatchedStart, ProgramOutlivingTheWatchIsNotReportedWritesToNoPipeAndIsReapedWhenItEnds)
{
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // The pid is written to a .tmp file and renamed so it is never read half-written. exec keeps
    // that pid for sleep, which outlives the 700 ms watch.
    startWatched(QStringLiteral("echo $$ > %1.tmp; mv %1.tmp %1; exec sleep 1.5").arg(pidFile));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pidFile); }, 5000));
    const QString pid = QString::fromLatin1(readFile(pidFile)).trimmed();
    // Its output goes to a file without a name, never to a pipe that would break when we end.
    const QString output = QFileInfo(QStringLiteral("/proc/%1/fd/1").arg(pid)).symLinkTarget();
    EXPECT_TRUE(output.endsWith(QStringLiteral("(deleted)"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("pipe")));

    // Ended after the watch: reaped (no zombie left in the process table), not reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 8000));
    EXPECT_FALSE(ended.has_value());
}

TEST_F(WatchedStart, ProgramTheSystemCannotRunFailsAtOnceWithTheReasonAndIsNotRecorded)
{
    QTemporaryDir programs; // root's when we are root: the player's folder is no place for programs
    const QString program = programs.filePath(QStringLiteral("not-a-program"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("neither a binary nor a script\n");
    file.close();
    // Others may read and execute the file and traverse its folder, so the player account can
    // reach it when the test runs as root.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(programs.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    try {
        // The file has no #! line and is not a binary, so the exec fails with ENOEXEC, whose
        // system text appears in the message.
        starter.startWatched(QLatin1Char('"') + program + QLatin1Char('"'), [](const EarlyEnd&) {}, -1);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message().toStdString(), QStringLiteral("Cannot start the program %1: Exec format error").arg(program).toStdString());
    }
    // A failed start leaves no record, and the records folder holds only "players" afterwards.
    EXPECT_TRUE(StartedPrograms(records.path()).running().empty());
    // Root's private folder for the start is gone with it.
    EXPECT_EQ(QDir(records.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("players")});
}

TEST_F(WatchedStart, ProgramThatCannotStartFailsAtOnceWithTheReason)
{
    try {
        // A missing program gets its own wording rather than the system's error text.
        starter.startWatched(QStringLiteral("\"/nonexistent/brisklet player\" --x"), [](const EarlyEnd&) {}, -1);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("Cannot start the program /nonexistent/brisklet player: there is no "
                                                    "executable file of that name"));
    }
}

} // namespace
