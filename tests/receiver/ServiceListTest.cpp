// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver/ServiceList.h"
#include "platform/ListLimit.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brisklet;

namespace {

// Converts the tables' UTF-8 literals into the QString arguments that the functions under test
// take.
QString text(const char* literal)
{
    return QString::fromUtf8(literal);
}

// One row of the ServiceListItems table: the reply text, the separator that picks the parsing
// rule, and the items expected in their order.
struct ItemsCase {
    const char* name;
    const char* servList;
    const char* separator;
    QStringList expected;
};

// gtest finds this overload by argument-dependent lookup, so a failure message prints only the
// case name, not the struct's raw bytes.
void PrintTo(const ItemsCase& c, std::ostream* out)
{
    *out << c.name;
}

// Parameterized fixture with no state of its own; every row of kItemsCases runs through the one
// test below.
class ServiceListItemsTable : public ::testing::TestWithParam<ItemsCase> {};

TEST_P(ServiceListItemsTable, ListsOneItemPerLine)
{
    const ItemsCase& c = GetParam();
    EXPECT_EQ(ServiceListItems(text(c.servList), text(c.separator)), c.expected);
}

// A reply is read line by line, and only lines ended by a line feed count, so an unterminated last
// line is dropped. With ";" an item is whatever follows the first semicolon, or the whole line if
// there is none. With ":;" it runs from behind ":;" to the next semicolon, as "A:;X;Z\n" gives
// "X", while marker lines keep everything behind the reference inside "-- " and " --".
const ItemsCase kItemsCases[] = {
    // Bouquet rule
    {"BouquetLinesInOrder", "A;X\nB;Y\n", ";", {"X", "Y"}},
    {"RealBouquetLines",
     "4097:7:0:33fc5:0:0:0:0:0:0:/etc/enigma/userbouquet.33fc5.tv;Favourites (TV)\n"
     "4097:7:0:33fc6:0:0:0:0:0:0:/etc/enigma/userbouquet.33fc6.tv;Nachrichten\n",
     ";", {"Favourites (TV)", "Nachrichten"}},
    {"NoLineFeedAtAll", "A;X", ";", {}},
    {"EmptyReply", "", ";", {}},
    {"LastLineWithoutLineFeedIsNotRead", "A;X\nB;Y", ";", {"X"}},
    {"EmptyLineGivesEmptyItem", "A;X\n\nB;Y\n", ";", {"X", "", "Y"}},
    {"LineWithoutSeparatorIsTheItem", "<html>error</html>\n", ";", {"<html>error</html>"}},
    {"OnlyTheFirstSeparatorCounts", "A;X;Z\n", ";", {"X;Z"}},
    {"CarriageReturnStaysInTheItem", "A;X\r\nB;Y\r\n", ";", {"X\r", "Y\r"}},
    {"LoneCarriageReturnDoesNotEndALine", "A;X\rB;Y\n", ";", {"X\rB;Y"}},
    // Channel rule
    {"ChannelNameRunsToTheNextSemicolon", "A:;X;Z\n", ":;", {"X"}},
    {"RealChannelLines",
     "1:0:1:6dca:44d:1:c00000:0:0:0:;Das Erste;ARD;19.2E\n"
     "1:64:0:0:0:0:0:0:0:0:;Regional\n"
     "1:0:1:2b66:3f3:1:c00000:0:0:0:;ZDF;ZDFvision;19.2E\n",
     ":;", {"Das Erste", "-- Regional --", "ZDF"}},
    {"MarkerLineShowsAllBehindTheReference", "1:64:0:0:0:0:0:0:0:0:;News; more\n", ":;", {"-- News; more --"}},
    {"MarkerLineKeepsItsCarriageReturn", "1:64:0:0:0:0:0:0:0:0:;News\r\n", ":;", {"-- News\r --"}},
    {"ChannelLineWithoutSemicolonAfterNameListsTheRest", "1:0:1:6dca:44d:1:c00000:0:0:0:;Das Erste\n", ":;",
     {"Das Erste"}},
    {"EmptyLineInChannelListIsEmptyItem", "A:;X;Z\n\n", ":;", {"X", ""}},
    {"ChannelLineWithoutReferenceEndStartsAtSecondCharacter", "A;X;Z\n", ":;", {""}},
    {"ChannelLastLineWithoutLineFeedIsNotRead", "A:;X;Z\nB:;Y;Z", ":;", {"X"}},
    // Any other separator
    {"OtherSeparatorAddsNothing", "A;X\nB:;Y;Z\n", ":", {}},
    {"EmptySeparatorAddsNothing", "A;X\n", "", {}},
};

// The lambda names each instance after its row, so a failure shows as, for example,
// Replies/ServiceListItemsTable.EmptyReply.
INSTANTIATE_TEST_SUITE_P(Replies, ServiceListItemsTable, ::testing::ValuesIn(kItemsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the exact strings ";" and ":;" pick a list; a doubled semicolon and a null string both give
// None.
TEST(ServiceListTargetFor, SeparatorChoosesTheList)
{
    EXPECT_EQ(ServiceListTargetFor(text(";")), ServiceListTarget::List1);
    EXPECT_EQ(ServiceListTargetFor(text(":;")), ServiceListTarget::List2);
    EXPECT_EQ(ServiceListTargetFor(text(";;")), ServiceListTarget::None);
    EXPECT_EQ(ServiceListTargetFor(QString()), ServiceListTarget::None);
}

// expected is nullopt when nothing should be sent, and a present but empty QString when the cut
// reference is empty text.
struct ReferenceCase {
    const char* name;
    const char* servList;
    const char* selected;
    std::optional<QString> expected;
};

void PrintTo(const ReferenceCase& c, std::ostream* out)
{
    *out << c.name;
}

// Same table pattern as above, here for FindServiceReference.
class FindServiceReferenceTable : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(FindServiceReferenceTable, CutsTheReferenceOfTheFirstLineHoldingTheText)
{
    const ReferenceCase& c = GetParam();
    EXPECT_EQ(FindServiceReference(text(c.servList), text(c.selected)), c.expected);
}

// "Das Erste" also sits inside the earlier "Das Erste HD", ZDF appears on two lines and a marker
// line lies between, so each case shows which line the search picks.
const char* const kChannels =
    "1:0:1:6dca:44d:1:c00000:0:0:0:;Das Erste HD;ARD;19.2E\n"
    "1:64:0:0:0:0:0:0:0:0:;Regional\n"
    "1:0:1:6dcb:44d:1:c00000:0:0:0:;Das Erste;ARD;19.2E\n"
    "1:0:1:2b66:3f3:1:c00000:0:0:0:;ZDF;ZDFvision;19.2E\n"
    "1:0:1:2b67:3f3:1:c00000:0:0:0:;ZDF;ZDFvision;19.2E\n";

// The reference is the line's text before the match, with its last character dropped. Worked
// example: in "x;aaab" the text "aab" first starts at index 3, the text before it is "x;a", and
// dropping one character gives "x;". A line whose first occurrence starts at index 0 is skipped
// whole, even if the text occurs again later in it.
const ReferenceCase kReferenceCases[] = {
    {"BouquetReferenceIsTheTextBeforeTheSemicolon",
     "4097:7:0:33fc5:0:0:0:0:0:0:;Favourites\n4097:7:0:33fc6:0:0:0:0:0:0:;News\n", "News",
     text("4097:7:0:33fc6:0:0:0:0:0:0:")},
    {"DuplicateNamesOpenTheFirst", kChannels, "ZDF", text("1:0:1:2b66:3f3:1:c00000:0:0:0:")},
    {"NameInsideAnEarlierLongerNameWins", kChannels, "Das Erste", text("1:0:1:6dca:44d:1:c00000:0:0:0:")},
    // The character before the text counts as the separator and is dropped.
    {"TextInsideAReferenceCutsThere", kChannels, "44d", text("1:0:1:6dca")},
    {"MarkerItemMatchesNoLine", kChannels, "-- Regional --", std::nullopt},
    {"TextNowhere", kChannels, "Sky", std::nullopt},
    {"LastLineWithoutLineFeedIsNotSearched", "A;X\nB;Y", "Y", std::nullopt},
    {"TextAtLineStartIsSkipped", "Das Erste;x\n1:0:1:6dcb:44d:1:c00000:0:0:0:;Das Erste;ARD\n", "Das Erste",
     text("1:0:1:6dcb:44d:1:c00000:0:0:0:")},
    {"TextOnlyAtLineStartsSendsNothing", "ZDF;x\nZDF\n", "ZDF", std::nullopt},
    {"EmptyTextSendsNothing", kChannels, "", std::nullopt},
    {"EmptyTextOnEmptyLinesSendsNothing", "\n\n", "", std::nullopt},
    {"TextJustBehindTheFirstCharacterGivesEmptyReference", ";X\n", "X", text("")},
    {"LineWhoseFirstOccurrenceStartsItIsSkippedWhole", "ZDF;ZDF\nA;ZDF\n", "ZDF", text("A")},
    {"PartialMatchesFallBackCorrectly", "x;aaab\n", "aab", text("x;")},
    {"TextWithALineFeedIsInNoLine", "A;X\nY\n", "X\nY", std::nullopt},
    {"CarriageReturnInTheItemIsSearchedToo", "4097:7:0:1:0:0:0:0:0:0:;News\r\n", "News\r",
     text("4097:7:0:1:0:0:0:0:0:0:")},
};

// The lambda names each instance after its row, as for the items table.
INSTANTIATE_TEST_SUITE_P(Lines, FindServiceReferenceTable, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(ServiceListItems, ListHoldsAtMostTheLimitAndCountsEveryLine)
{
    // kMaxListItems + 7 terminated lines plus an unterminated "R;tail", which neither the items
    // nor the count include.
    const QString reply = QStringLiteral("R;B\n").repeated(kMaxListItems + 7) + QStringLiteral("R;tail");
    const QStringList items = ServiceListItems(reply, kBouquetSeparator);
    // The items stop at kMaxListItems, while ServiceListLineCount below still counts all
    // kMaxListItems + 7 terminated lines.
    EXPECT_EQ(items.size(), kMaxListItems);
    EXPECT_EQ(items.last(), QStringLiteral("B"));
    EXPECT_EQ(ServiceListLineCount(reply), kMaxListItems + 7);
}

// The Enigma1 reader: the items ServiceListItems gives, each with its own line's reference.
TEST(Enigma1Reader, EachItemKeepsItsOwnLinesReference)
{
    const QString channels = QStringLiteral("1:0:1:a:1:1:c00000:0:0:0:;Sat Plus Gold;P;19.2E\n"
                                            "1:0:1:b:1:1:c00000:0:0:0:;Sat Plus;P;19.2E\n"
                                            "1:64:0:0:0:0:0:0:0:0:;Norden\n"
                                            "1:0:1:c:1:1:c00000:0:0:0:;Sat Plus;Q;13.0E\n"
                                            "no separator\n");
    const ItemList<Service> read = ReadEnigma1Channels(channels);
    ASSERT_EQ(read.items.size(), 5);
    QStringList names;
    // Markers are rebuilt with the same "-- " and " --" wrapping that ServiceListItems uses, so
    // the two lists compare item for item.
    for (const Service& service : read.items)
        names.append(service.kind == ServiceKind::Marker ? QStringLiteral("-- ") + service.name + QStringLiteral(" --") : service.name);
    EXPECT_EQ(names, ServiceListItems(channels, kChannelSeparator));
    EXPECT_EQ(read.items[0].reference, QStringLiteral("1:0:1:a:1:1:c00000:0:0:0:"));
    EXPECT_EQ(read.items[1].reference, QStringLiteral("1:0:1:b:1:1:c00000:0:0:0:"));
    EXPECT_TRUE(read.items[2].reference.isNull()); // a marker zaps nowhere
    EXPECT_EQ(read.items[3].reference, QStringLiteral("1:0:1:c:1:1:c00000:0:0:0:"));
    // "no separator" has no ":;", so its name starts at the second character as "o separator".
    // That text sits at index 1, and dropping the one character before it leaves an empty
    // reference that is not null.
    EXPECT_EQ(read.items[4].reference, QStringLiteral("")); // what the search rule gives: the empty text before the name
    EXPECT_FALSE(read.items[4].reference.isNull());

    const QString bouquets = QStringLiteral("4097:7:0:a:0:0:0:0:0:0:;News Extra\n4097:7:0:b:0:0:0:0:0:0:;News\nNews;News\n")
        + QStringLiteral("4097:7:0:c:0:0:0:0:0:0:;") + QString(3000, u'n') + u'\n';
    const ItemList<Bouquet> lists = ReadEnigma1Bouquets(bouquets);
    ASSERT_EQ(lists.items.size(), 4);
    EXPECT_EQ(lists.items[1].reference, QStringLiteral("4097:7:0:b:0:0:0:0:0:0:"));
    EXPECT_TRUE(lists.items[2].reference.isNull()) << "the name stands at the line's start: no reference, as the search has it";
    // The overlong name is cut to kMaxEnigma1NameChars, its reference stays whole, and namesCut
    // counts the one name that was cut.
    EXPECT_EQ(lists.items[3].name.size(), kMaxEnigma1NameChars);
    EXPECT_EQ(lists.items[3].reference, QStringLiteral("4097:7:0:c:0:0:0:0:0:0:"));
    EXPECT_EQ(lists.namesCut, 1);
}
