// SPDX-License-Identifier: GPL-2.0-or-later
#include "stream/AudioChoice.h"

#include <gtest/gtest.h>

using namespace brisklet;

namespace {

constexpr int ENG = 0, FRA = 1, GER = 8, NONE = -1;

ProgramMap twoStreams(const char* language1, const char* language2)
{
    ProgramMap map;
    map.AudioPid1 = QStringLiteral("0100");
    map.HasSecondAudio = true;
    map.AudioPid2 = QStringLiteral("0101");
    map.AudioLanguage1 = QString::fromUtf8(language1);
    map.AudioLanguage2 = QString::fromUtf8(language2);
    return map;
}

struct ChoiceCase {
    const char* name;
    ProgramMap map;
    std::array<int, 4> slots;
    int expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChooseAudioChannelTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseAudioChannelTable, PicksTheStream)
{
    EXPECT_EQ(ChooseAudioChannel(GetParam().map, GetParam().slots), GetParam().expected);
}

ProgramMap withoutFirstPid()
{
    ProgramMap map = twoStreams("eng", "ger");
    map.AudioPid1.clear();
    return map;
}

const ChoiceCase kChoiceCases[] = {
    {"NoPreferencesPlayTheFirst", twoStreams("eng", "ger"), {NONE, NONE, NONE, NONE}, 0},
    {"EarlierSlotDecidesFirst", twoStreams("eng", "ger"), {GER, ENG, NONE, NONE}, 1},
    {"LaterSlotUsedWhenEarlierMatchesNothing", twoStreams("eng", "fra"), {GER, FRA, ENG, NONE}, 1},
    {"LastSlotCounts", twoStreams("ita", "fra"), {NONE, NONE, NONE, FRA}, 1},
    {"BothStreamsInTheLanguageGiveTheFirst", twoStreams("ENG", "ENG"), {ENG, NONE, NONE, NONE}, 0},
    {"MixedCaseReceiverCodeMatches", twoStreams("deu", "fRa"), {FRA, NONE, NONE, NONE}, 1},
    {"TrailingBlankMatchesNothing", twoStreams("deu", "FRA "), {FRA, NONE, NONE, NONE}, 0},
    {"OtherThreeLetterFormMatchesNothing", twoStreams("eng", "deu"), {GER, NONE, NONE, NONE}, 0},
    {"SlotsOutsideTheTableAreSkipped", twoStreams("eng", "ger"), {9, -2, 100, GER}, 1},
    {"EmptyCodesMatchNothing", twoStreams("", ""), {ENG, FRA, GER, 2}, 0},
    {"MissingFirstPidPlaysTheFirst", withoutFirstPid(), {GER, NONE, NONE, NONE}, 0},
    {"CodesAreNotTrimmed", twoStreams(" eng", "ger"), {ENG, NONE, NONE, NONE}, 0},
};

INSTANTIATE_TEST_SUITE_P(Preferences, ChooseAudioChannelTable, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageCodeTable, HoldsNineRowsIndexedInOrder)
{
    ASSERT_EQ(LanguageCodeTable.size(), 9u);
    for (std::size_t i = 0; i < LanguageCodeTable.size(); ++i)
        EXPECT_EQ(LanguageCodeTable[i].index, static_cast<int>(i));
    EXPECT_EQ(LanguageCodeTable[0].code, QLatin1String("ENG"));
    EXPECT_EQ(LanguageCodeTable[0].name, QLatin1String("English"));
    EXPECT_EQ(LanguageCodeTable[3].name, QLatin1String("Norwegian"));
    EXPECT_EQ(LanguageCodeTable[8].code, QLatin1String("GER"));
    EXPECT_EQ(LanguageCodeTable[8].name, QLatin1String("German"));
}

} // namespace
