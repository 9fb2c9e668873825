// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/ReceiverStore.h"

#include "platform/Failure.h"
#include "platform/LogCategories.h"
#include "platform/MacAddress.h"
#include "platform/StoreFile.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <utility>

namespace brisklet {

namespace {

// The limit is counted in code points through toUcs4, not in UTF-16 units, and the error message
// prints it.
constexpr qsizetype kMaxNameChars = 64;

// These texts are both the file names inside a receiver's folder and, in write's size error, the
// name of the value reported to the user.
const QString kAddress = QStringLiteral("IP");
const QString kPort = QStringLiteral("port");
const QString kAuth = QStringLiteral("auth");
const QString kUser = QStringLiteral("user");
const QString kPassword = QStringLiteral("pass");
const QString kMac = QStringLiteral("mac");
const QString kWakeAddress = QStringLiteral("wake-address");
const QString kWakePort = QStringLiteral("wake-port");

// Blanks are allowed. Zero and anything above 65535 give nothing, so the cast never truncates: "9"
// gives 9, "70000" nothing.
std::optional<std::uint16_t> wakePortFromText(const QString& text)
{
    bool number = false;
    const uint port = text.trimmed().toUInt(&number);
    if (!number || port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// Case aside, and runs of digits by their value: "Box 9" before "Box 10".
int compareNamesAsPeopleDo(const QString& a, const QString& b)
{
    // Case is folded first, so "TV" and "tv" compare equal here, and names() breaks that tie.
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < x.size() && j < y.size()) {
        if (x.at(i).isDigit() && y.at(j).isDigit()) {
            qsizetype endX = i;
            qsizetype endY = j;
            while (endX < x.size() && x.at(endX).isDigit())
                ++endX;
            while (endY < y.size() && y.at(endY).isDigit())
                ++endY;
            // By value: fewer digits once leading zeros are gone is smaller, else digit by digit.
            const QStringView numberX = QStringView(x).sliced(i, endX - i);
            const QStringView numberY = QStringView(y).sliced(j, endY - j);
            // Leading zeros go, but one digit is always kept, so "000" becomes "0" and "007"
            // becomes "7". Equal values such as "7" and "07" compare equal, and the scan goes on
            // after both runs.
            const auto significant = [](QStringView digits) {
                qsizetype zeros = 0;
                while (zeros + 1 < digits.size() && digits.at(zeros) == QLatin1Char('0'))
                    ++zeros;
                return digits.sliced(zeros);
            };
            const QStringView valueX = significant(numberX);
            const QStringView valueY = significant(numberY);
            // Example "box 9" against "box 10": the runs "9" and "10" have lengths 1 and 2, so
            // "box 9" sorts first without comparing digits.
            if (valueX.size() != valueY.size())
                return valueX.size() < valueY.size() ? -1 : 1;
            if (const int order = valueX.compare(valueY); order != 0)
                return order;
            i = endX;
            j = endY;
            continue;
        }
        if (x.at(i) != y.at(j))
            return x.at(i) < y.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one side runs out, the side with more left is larger: "box" before "box 2". Both at
    // their end gives 0.
    return (x.size() - i) < (y.size() - j) ? -1 : (x.size() - i) > (y.size() - j) ? 1 : 0;
}

} // namespace

std::optional<QString> receiverNameProblem(const QString& name)
{
    // The rules are checked in this order, so the message names the first one broken.
    if (name.isEmpty())
        return QStringLiteral("a receiver needs a name");
    // Characters, as a person counts them: a pair of surrogates is one.
    if (name.toUcs4().size() > kMaxNameChars)
        return QStringLiteral("a name has at most %1 characters").arg(kMaxNameChars);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" cannot be a name").arg(name);
    for (const QChar c : name) {
        if (c == QLatin1Char('/'))
            return QStringLiteral("a name cannot hold \"/\"");
        if (c.category() == QChar::Other_Control || c.isNull())
            return QStringLiteral("a name cannot hold a control character");
        // A lone surrogate stands for a byte that is not UTF-8: no name typed or stored has one.
        if (c.isSurrogate() && !name.isValidUtf16())
            return QStringLiteral("a name cannot hold a broken character");
    }
    return std::nullopt;
}

QStringList ReceiverStore::names() const
{
    QStringList found;
    try {
        // Folders whose names break the rules are skipped, not reported. Only a refusal to list
        // the folder becomes a Failure.
        for (const QString& name : storeSubfolders(folder_))
            if (!receiverNameProblem(name))
                found.append(name);
    } catch (const StoreFileRefused& refused) {
        throw Failure(QStringLiteral("Cannot list the saved receivers: %1").arg(refused.reason()));
    }
    // Ties under the folded comparison fall back to plain QString order, so the order does not
    // depend on how the folders were listed.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        const int order = compareNamesAsPeopleDo(a, b);
        return order != 0 ? order < 0 : a < b; // "tv" and "TV" still in one order
    });
    return found;
}

SavedReceiver ReceiverStore::load(const QString& name) const
{
    // The name is checked before it becomes a path part, so "/", "..", or a control character
    // never reaches the store.
    checkName(name);
    // Each value is its own file, read on its own. A missing file gives an empty text, the default
    // the header promises.
    const auto read = [&](const QString& value) -> QString {
        try {
            const std::optional<StoreFileContents> contents = readStoreFile(folder_, {name, value});
            return contents ? decodeText(contents->bytes) : QString();
        } catch (const StoreFileRefused& refused) {
            throw Failure(QStringLiteral("Cannot read the receiver %1: %2").arg(name, refused.reason()));
        }
    };
    // A missing folder is a failure, while missing files inside an existing folder are only
    // defaults.
    if (!exists(name))
        throw Failure(QStringLiteral("There is no saved receiver %1").arg(name));
    SavedReceiver receiver;
    receiver.name = name;
    receiver.connection.address = read(kAddress);
    receiver.connection.port = read(kPort);
    // Only "1", with blanks around it, ticks the box. "01" is off here, unlike authFlagFromText,
    // which compares as a number.
    receiver.connection.authTicked = read(kAuth).trimmed() == QLatin1String("1");
    receiver.connection.user = read(kUser);
    receiver.connection.password = read(kPassword);
    const QString mac = read(kMac);
    if (!mac.isEmpty()) {
        const std::optional<MacAddress> parsed = parseMacAddress(mac);
        if (!parsed)
            throw Failure(QStringLiteral("Cannot read the receiver %1: its MAC address is no such thing").arg(name));
        // The MAC is kept in the form macAddressText gives, whatever separator the file used.
        receiver.mac = macAddressText(*parsed);
    }
    receiver.wakeAddress = read(kWakeAddress);
    const QString port = read(kWakePort);
    if (!port.isEmpty()) {
        // A non-empty value that fails to parse fails the whole load rather than falling back to
        // port 9.
        receiver.wakePort = wakePortFromText(port);
        if (!receiver.wakePort)
            throw Failure(QStringLiteral("Cannot read the receiver %1: its wake-up port is no port number").arg(name));
    }
    return receiver;
}

void ReceiverStore::add(const SavedReceiver& receiver)
{
    checkName(receiver.name);
    // add and replace differ only in this existence test; both go through write.
    if (exists(receiver.name))
        throw Failure(QStringLiteral("Cannot save the receiver %1: a receiver of that name exists").arg(receiver.name));
    write(receiver);
}

void ReceiverStore::replace(const SavedReceiver& receiver)
{
    checkName(receiver.name);
    if (!exists(receiver.name))
        throw Failure(QStringLiteral("There is no saved receiver %1").arg(receiver.name));
    write(receiver);
}

void ReceiverStore::saveMac(const QString& name, const QString& mac)
{
    // load checks the name and every stored value first, so a receiver whose stored MAC or port
    // cannot be read cannot take a new MAC either. write still refuses a text that is no MAC
    // address before any file changes.
    SavedReceiver receiver = load(name);
    receiver.mac = mac;
    write(receiver);
}

void ReceiverStore::write(const SavedReceiver& receiver)
{
    // Every value is checked before the first is written, so a refusal leaves the receiver whole.
    if (!receiver.mac.isEmpty() && !parseMacAddress(receiver.mac))
        throw Failure(QStringLiteral("Cannot save the receiver %1: \"%2\" is no MAC address (six pairs of hex digits "
                                     "separated by \":\" or \"-\")")
                          .arg(receiver.name, receiver.mac));
    // Pointers to the file-name constants let the size error name the value. This order is the
    // order the files are replaced.
    const std::pair<const QString*, QString> values[] = {
        {&kAddress, receiver.connection.address},
        {&kPort, receiver.connection.port},
        {&kAuth, receiver.connection.authTicked ? QStringLiteral("1") : QStringLiteral("0")},
        {&kUser, receiver.connection.user},
        {&kPassword, receiver.connection.password},
        {&kMac, receiver.mac.isEmpty() ? QString() : macAddressText(*parseMacAddress(receiver.mac))},
        {&kWakeAddress, receiver.wakeAddress},
        {&kWakePort, receiver.wakePort ? QString::number(*receiver.wakePort) : QString()},
    };
    // Size is measured in UTF-8 bytes, the form written. A text of 400000 three-byte characters,
    // about 1.2 million bytes, is refused though it holds fewer characters than that.
    for (const auto& [value, text] : values)
        if (text.toUtf8().size() > kStoreFileLimit)
            throw Failure(QStringLiteral("Cannot save the receiver %1: its %2 is larger than 1 MiB, so nothing was written")
                              .arg(receiver.name, *value));
    try {
        for (const auto& [value, text] : values)
            replaceStoreFile(folder_, {receiver.name, *value}, text.toUtf8());
        qCDebug(storeLog) << "saved receiver" << receiver.name;
    } catch (const StoreFileRefused& refused) {
        throw Failure(QStringLiteral("Cannot save the receiver %1: %2").arg(receiver.name, refused.reason()));
    }
}

void ReceiverStore::rename(const QString& from, const QString& to)
{
    // The old name goes through checkName, and the new one is tested directly so the message names
    // the receiver being renamed. Whether the new name is taken is left to renameStoreEntry.
    checkName(from);
    if (const std::optional<QString> problem = receiverNameProblem(to))
        throw Failure(QStringLiteral("Cannot rename the receiver %1: %2").arg(from, *problem));
    try {
        renameStoreEntry(folder_, {}, from, to);
    } catch (const StoreFileRefused& refused) {
        throw Failure(QStringLiteral("Cannot rename the receiver %1 to %2: %3").arg(from, to, refused.reason()));
    }
}

void ReceiverStore::remove(const QString& name)
{
    checkName(name);
    try {
        removeStoreFolder(folder_, {}, name);
    } catch (const StoreFileRefused& refused) {
        throw Failure(QStringLiteral("Cannot delete the receiver %1: %2").arg(name, refused.reason()));
    }
}

void ReceiverStore::checkName(const QString& name) const
{
    if (const std::optional<QString> problem = receiverNameProblem(name))
        throw Failure(QStringLiteral("Cannot use the receiver name \"%1\": %2").arg(name, *problem));
}

// The path has one part, the receiver's entry directly below folder_.
bool ReceiverStore::exists(const QString& name) const
{
    return storeEntryExists(folder_, {name});
}

} // namespace brisklet
