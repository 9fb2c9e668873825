// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "settings/ConnectionSettings.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace brisklet {

class Registry;

using LanguageValues = std::array<QString, 4>;

// What the start-up load could read from the store, in its order ("user", "pass", "port",
// "IP", "auth", then "lang0" to "lang3"), up to the first value that is missing or
// unreadable. Everything from that value on stays empty.
struct StartupSettings {
    std::optional<QString> user;
    std::optional<QString> password;
    std::optional<QString> port;
    std::optional<QString> address;
    std::optional<bool> authOn;                   // "auth" read as a number and compared with 1
    std::optional<LanguageValues> languageValues; // all four read, none converted yet
};

// The connection settings and language slots kept between runs.
class SettingsStore {
public:
    explicit SettingsStore(Registry& registry) : registry_(registry) {}

    // Never throws: a failure only ends the reading.
    StartupSettings readStartup() const;

    // "lang0" to "lang3", all four before any is used. Throws Failure.
    LanguageValues readLanguageValues() const;

    // Slots 0 to 3 in order, each as its decimal text. Throws Failure at the first refused write.
    void writeLanguageSlots(const std::array<int, 4>& rows);

    // "IP", "auth", "user", "pass", "port", in that order. Throws Failure at the first refused write;
    // the values after it are not written. A value over 1 MiB is refused before any is written.
    void writeConnection(const ConnectionSettings& settings);

private:
    Registry& registry_;
};

// "auth" compared as a number with 1 ("01" is on); nothing when the text is not a number.
std::optional<bool> authFlagFromText(const QString& text);

// A stored language value as a row of the language list (-1 for none, 0 to 8);
// nothing when it is not a number or not a valid row.
std::optional<int> languageRowFromText(const QString& text);

// The rows of the four slots, up to (not including) the first invalid value.
std::vector<int> languageRowsUpToFirstInvalid(const LanguageValues& values);

// The four boxes' texts joined by "->".
QString languageSummary(const std::array<QString, 4>& boxTexts);

} // namespace brisklet
