// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/LanguageCodes.h"

#include <QStringList>

namespace brisklet {

namespace {

// What boxes write for each row: the English name, the name in the language itself, and the
// ISO 639-2 codes (bibliographic and terminological). Two-letter codes are left out: "no",
// "it" or "da" are words too often found in component texts.
struct LanguageWords {
    QLatin1String code;
    std::array<const char*, 5> words;
};

constexpr std::array<LanguageWords, 9> kWords{{
    {QLatin1String("ENG"), {"english", "eng", "englisch", nullptr, nullptr}},
    {QLatin1String("FRA"), {"french", "fra", "fre", "français", "francais"}},
    {QLatin1String("SPA"), {"spanish", "spa", "español", "espanol", "castellano"}},
    {QLatin1String("NOR"), {"norwegian", "nor", "norsk", "nob", "nno"}},
    {QLatin1String("SWE"), {"swedish", "swe", "svenska", nullptr, nullptr}},
    {QLatin1String("DAN"), {"danish", "dan", "dansk", nullptr, nullptr}},
    {QLatin1String("ITA"), {"italian", "ita", "italiano", nullptr, nullptr}},
    {QLatin1String("POL"), {"polish", "pol", "polski", nullptr, nullptr}},
    {QLatin1String("GER"), {"german", "ger", "deu", "deutsch", nullptr}},
}};

QString codeOfWord(const QString& word)
{
    for (const LanguageWords& row : kWords) {
        for (const char* known : row.words) {
            if (known && word.compare(QString::fromUtf8(known), Qt::CaseInsensitive) == 0)
                return row.code;
        }
    }
    return {};
}

} // namespace

QString languageCodeOf(const QString& description)
{
    // "<codec> (<language>)": the language is in the parentheses when there are any.
    QString text = description;
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open != -1) {
        const qsizetype close = text.indexOf(QLatin1Char(')'), open);
        text = text.mid(open + 1, close == -1 ? -1 : close - open - 1);
    }
    // A description names one language at most; the first word that is one counts.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString word : words) {
        word.removeIf([](QChar c) { return !c.isLetter(); });
        const QString code = codeOfWord(word);
        if (!code.isEmpty())
            return code;
    }
    return {};
}

} // namespace brisklet
