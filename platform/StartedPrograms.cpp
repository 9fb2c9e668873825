// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/StartedPrograms.h"

#include "platform/Failure.h"
#include "platform/LocalPath.h"
#include "platform/StrictModes.h"
#include "platform/UserFolders.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brisklet {

namespace {

// The record's name inside the runtime folder. It is only ever opened relative to the folder's
// descriptor, so the folder that was checked in the constructor is the one used.
const char* const kRecordName = "players";
// read() takes at most this many bytes. Anything past them is ignored, and a line cut at that
// point is still kept when its first three fields are numbers.
constexpr qint64 kRecordLimit = 64 * 1024;

// Reads errno when called, so it must come before any other call that could change it.
QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString& path, const QString& what)
{
    throw Failure(QStringLiteral("Cannot keep the record of the players started in %1: %2").arg(path, what));
}

// Gives an empty array when the file cannot be opened, as when no process has that id. The parsers
// below then find nothing and return nothing.
QByteArray readProcFile(const QByteArray& path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(8192);
}

// The real account a process runs as.
std::optional<uid_t> processAccount(pid_t pid)
{
    const QByteArray status = readProcFile("/proc/" + QByteArray::number(pid) + "/status");
    // The leading newline makes only a line that begins with "Uid:" match. That line holds the
    // real, effective, saved and filesystem ids, and the first is taken.
    const qsizetype at = status.indexOf("\nUid:");
    if (at < 0)
        return std::nullopt;
    bool isNumber = false;
    // at + 5 skips "\nUid:". For "\nUid:\t1000\t1000\t1000\t1000\n", the text up to the next
    // newline simplifies to "1000 1000 1000 1000", and its first word gives 1000.
    const uint uid = status.mid(at + 5, status.indexOf('\n', at + 1) - at - 5).simplified().split(' ').value(0).toUInt(&isNumber);
    return isNumber ? std::optional<uid_t>(uid) : std::nullopt;
}

bool stillRuns(const StartedProgram& program)
{
    // A process that is gone yields nothing for its start time, and nothing never equals a
    // recorded value. A reused id almost surely differs in start time or account.
    return processStartTime(program.pid) == program.startTime && processAccount(program.pid) == program.account;
}

} // namespace

std::optional<quint64> processStartTime(pid_t pid)
{
    const QByteArray stat = readProcFile("/proc/" + QByteArray::number(pid) + "/stat");
    const qsizetype afterName = stat.lastIndexOf(')'); // the name itself may hold blanks and brackets
    if (afterName < 0)
        return std::nullopt;
    // After the name: state, then fields 4 to 21, then the start time (field 22).
    const QList<QByteArray> fields = stat.mid(afterName + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    bool isNumber = false;
    const quint64 startTime = fields[19].toULongLong(&isNumber);
    return isNumber ? std::optional<quint64>(startTime) : std::nullopt;
}

QString StartedPrograms::defaultFolder()
{
    if (::geteuid() == 0)
        return QStringLiteral("/run/brisklet");
    // An unset or relative XDG_RUNTIME_DIR is not used.
    const QString runtime = pathFromLocal(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.startsWith(QLatin1Char('/')))
        return runtime + QStringLiteral("/brisklet");
    return QStringLiteral("/tmp/brisklet-%1").arg(::geteuid());
}

StartedPrograms::StartedPrograms(const QString& folder) : path_(folder)
{
    // Checked before mkdir, so nothing is made below an unsafe folder.
    if (const std::optional<QString> unsafe = writableByOthers(folder, homeFolder(), false))
        fail(folder, QStringLiteral("refused, as a folder on its way is not safe: ") + *unsafe);
    const bool root = ::geteuid() == 0;
    // 0711 lets other accounts pass through the folder to their own folders in it, but not list
    // it.
    const mode_t mode = root ? 0711 : 0700;
    const QByteArray local = localPath(folder);
    // An existing entry is accepted here and judged below through its descriptor.
    if (::mkdir(local.constData(), mode) != 0 && errno != EEXIST)
        fail(folder, QStringLiteral("the folder cannot be made: ") + reason());
    // Every check that follows is made on this descriptor, so a link or swapped folder cannot slip
    // in after the checks.
    folder_ = Descriptor(::open(local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_.valid())
        fail(folder, QStringLiteral("the folder cannot be opened (a link is never followed): ") + reason());
    struct stat status {};
    if (::fstat(folder_.get(), &status) != 0 || status.st_uid != ::geteuid())
        fail(folder, QStringLiteral("the folder belongs to another account"));
    if ((status.st_mode & 07777) != mode && ::fchmod(folder_.get(), mode) != 0)
        fail(folder, QStringLiteral("the folder's modes cannot be set: ") + reason());
    if (root && status.st_gid != 0 && ::fchown(folder_.get(), 0, 0) != 0)
        fail(folder, QStringLiteral("the folder's group cannot be set: ") + reason());

    // O_NONBLOCK keeps a named pipe placed there from holding up the open; the S_ISREG check then
    // refuses it.
    file_ = Descriptor(::openat(folder_.get(), kRecordName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file_.valid() || ::fstat(file_.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        fail(folder, QStringLiteral("its file \"players\" cannot be opened"));
    if ((status.st_mode & 077) != 0)
        ::fchmod(file_.get(), 0600);
    // Without LOCK_NB this waits until another run's lock is gone. The lock lasts as long as file_
    // is open.
    if (::flock(file_.get(), LOCK_EX) != 0)
        fail(folder, QStringLiteral("its file \"players\" cannot be locked: ") + reason());
}

std::vector<StartedProgram> StartedPrograms::read() const
{
    QByteArray bytes(kRecordLimit, '\0');
    const ssize_t got = ::pread(file_.get(), bytes.data(), static_cast<size_t>(bytes.size()), 0);
    // A read error (-1) or an empty file leaves no bytes, and so no programs.
    bytes.truncate(got > 0 ? got : 0);
    std::vector<StartedProgram> programs;
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The empty piece after the final newline, and any malformed line, are skipped.
        if (fields.size() != 4)
            continue;
        bool pidOk = false, timeOk = false, accountOk = false;
        StartedProgram program{fields[0].toInt(&pidOk), fields[1].toULongLong(&timeOk),
                               static_cast<uid_t>(fields[2].toUInt(&accountOk)), fields[3] == "-" ? QByteArray() : fields[3]};
        if (pidOk && timeOk && accountOk && program.pid > 0)
            programs.push_back(program);
    }
    return programs;
}

void StartedPrograms::write(const std::vector<StartedProgram>& programs)
{
    // One line per program: id, start time, account, session or "-" for none, such as "4242 123456
    // 1000 -".
    QByteArray bytes;
    for (const StartedProgram& program : programs)
        bytes += QByteArray::number(program.pid) + ' ' + QByteArray::number(program.startTime) + ' '
            + QByteArray::number(program.account) + ' ' + (program.session.isEmpty() ? QByteArray("-") : program.session) + '\n';
    // The file is emptied first, so a failing or short pwrite can leave it empty or partial.
    // Either case throws.
    if (::ftruncate(file_.get(), 0) != 0 || ::pwrite(file_.get(), bytes.constData(), static_cast<size_t>(bytes.size()), 0) != bytes.size())
        fail(path_, QStringLiteral("its file \"players\" cannot be written: ") + reason());
}

std::vector<StartedProgram> StartedPrograms::running() const
{
    std::vector<StartedProgram> running;
    for (const StartedProgram& program : read())
        if (stillRuns(program))
            running.push_back(program);
    return running;
}

void StartedPrograms::add(const StartedProgram& program)
{
    // Ended programs are dropped as a side effect of re-reading through running().
    std::vector<StartedProgram> programs = running();
    programs.push_back(program);
    write(programs);
}

void StartedPrograms::stopAll()
{
    // The programs found running are written back after signalling. So those signalled stay
    // recorded until a later add() finds them ended.
    const std::vector<StartedProgram> programs = running();
    for (const StartedProgram& program : programs) {
        // The descriptor holds on to this very process: checked after it is opened, the id
        // cannot pass to another program before the signal.
        const Descriptor process(static_cast<int>(::syscall(SYS_pidfd_open, program.pid, 0)));
        // The check runs after the pidfd is opened, so a signal can only reach the process that
        // matched.
        if (!process.valid() || !stillRuns(program))
            continue;
        ::syscall(SYS_pidfd_send_signal, process.get(), SIGTERM, nullptr, 0);
    }
    write(programs);
}

} // namespace brisklet
