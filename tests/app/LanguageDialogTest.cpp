// SPDX-License-Identifier: GPL-2.0-or-later
#include "AppFixture.h"

#include "app/LanguageDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>

namespace brisklet::test {
namespace {

class LanguageDialogTest : public AppFixture {
protected:
    // Clicks "Language" and returns the dialog it shows.
    LanguageDialog& openDialog()
    {
        // Command2 is the main window's "Language" button, as the layout table in
        // MainWindowLayoutTest lists it.
        QTest::mouseClick(window->controls().command2, Qt::LeftButton);
        // The reference is to the window's one dialog, so opening twice returns the same object
        // (TwoClicksOnLanguageLeaveOneDialog relies on this).
        LanguageDialog& dialog = window->languageDialog();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        return dialog;
    }
    static QComboBox* box(LanguageDialog& dialog, int slot)
    {
        // The four boxes are named "Combo1(0)" to "Combo1(3)", one per slot; for any other slot
        // findChild returns nullptr.
        return dialog.findChild<QComboBox*>(QStringLiteral("Combo1(%1)").arg(slot));
    }
    static void click(LanguageDialog& dialog, const char* button)
    {
        // Buttons are found by object name: "Command1" is Save and "Command2" is Exit, as
        // LayoutOfTheDialog checks.
        QTest::mouseClick(dialog.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
    std::array<std::optional<QString>, 4> storedSlots() const
    {
        // Each entry is std::nullopt when its key was never stored, so the result can be compared
        // with a Slots array of strings and gaps.
        return {stored("lang0"), stored("lang1"), stored("lang2"), stored("lang3")};
    }
    static void typeInto(QComboBox* box, const QString& text)
    {
        // Selecting all first makes the typed text replace the box's current text rather than be
        // inserted into it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
    }
};

using Slots = std::array<std::optional<QString>, 4>;

TEST_F(LanguageDialogTest, NothingStoredShowsNoneAndSaveStoresMinusOnes)
{
    openWindow();
    // Opening the main window does not create the dialog; it is loaded only on demand.
    EXPECT_FALSE(window->isLanguageDialogLoaded());
    LanguageDialog& dialog = openDialog();
    // The QPointer turns null once the dialog object is deleted, which lets the test see that Save
    // destroys the dialog rather than only hiding it.
    QPointer<LanguageDialog> watched(&dialog);

    EXPECT_EQ(dialog.boxTexts(), (std::array<QString, 4>{"None", "None", "None", "None"}));
    EXPECT_EQ(dialog.slots(), (std::array{-1, -1, -1, -1}));
    for (int slot = 0; slot < 4; ++slot) {
        QComboBox* b = box(dialog, slot);
        // Nine names in the order of languageNames(); later tests use row 0 as English and row 8
        // as German.
        ASSERT_EQ(b->count(), 9);
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ(b->itemText(row), languageNames()[row]);
        // "None" is only the editable box's starting text, so findText finds no entry with it.
        EXPECT_EQ(b->findText("None"), -1); // only the initial text, not an entry
    }

    click(dialog, "Command1");
    // An unchosen slot is stored as the string "-1".
    EXPECT_EQ(storedSlots(), (Slots{"-1", "-1", "-1", "-1"}));
    // Text9 joins the four box texts with "->".
    EXPECT_EQ(window->controls().text9->text(), "None->None->None->None");
    EXPECT_FALSE(window->isLanguageDialogLoaded());
    // Deletion happens after the click returns, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));

    // Exit and start again: the -1 values empty the boxes, leaving three bare separators.
    QTest::mouseClick(window->controls().command3, Qt::LeftButton);
    // Command3 is the main window's Exit; endProgramCalls counts how often it ended the program.
    ASSERT_EQ(endProgramCalls, 1);
    openWindow();
    // The stored -1 values now leave every box text empty, so the summary is only the three
    // separators.
    EXPECT_EQ(window->controls().text9->text(), "->->->");
}

TEST_F(LanguageDialogTest, ChosenLanguagesAreStoredAndSummarised)
{
    openWindow();
    window->controls().text9->setText("before");
    LanguageDialog& dialog = openDialog();
    // Row 0 is English and row 8 is German, giving {"0", "8", "-1", "-1"} and the summary below,
    // which replaces "before".
    box(dialog, 0)->setCurrentIndex(0);
    box(dialog, 1)->setCurrentIndex(8);
    click(dialog, "Command1");
    EXPECT_EQ(storedSlots(), (Slots{"0", "8", "-1", "-1"}));
    EXPECT_EQ(window->controls().text9->text(), "English->German->None->None");
}

TEST_F(LanguageDialogTest, SameLanguageInEverySlotIsStoredFourTimes)
{
    openWindow();
    LanguageDialog& dialog = openDialog();
    for (int slot = 0; slot < 4; ++slot)
        box(dialog, slot)->setCurrentIndex(8);
    click(dialog, "Command1");
    // The same index is stored once per slot; duplicates are neither merged nor refused.
    EXPECT_EQ(storedSlots(), (Slots{"8", "8", "8", "8"}));
}

TEST_F(LanguageDialogTest, TypedNameSelectsNothingButShowsInTheSummary)
{
    // All four values are valid, so slot 0 starts at 1 (checked below).
    store("lang0", "1");
    store("lang1", "2");
    store("lang2", "3");
    store("lang3", "4");
    openWindow();
    LanguageDialog& dialog = openDialog();
    ASSERT_EQ(dialog.slot(0), 1);

    // The typed text equals an entry's name, yet the slot becomes -1: typing does not select the
    // entry.
    typeInto(box(dialog, 0), "English"); // an entry's very name, typed
    QTest::keyClick(box(dialog, 0)->lineEdit(), Qt::Key_Return);
    // "german" differs from the entry "German" only in case and still selects nothing; moving the
    // focus away ends the edit.
    typeInto(box(dialog, 1), "german"); // then the focus moves on
    box(dialog, 2)->setFocus();

    EXPECT_EQ(dialog.slot(0), -1);
    EXPECT_EQ(dialog.slot(1), -1);
    EXPECT_EQ(box(dialog, 0)->currentText(), "English");
    EXPECT_EQ(box(dialog, 1)->currentText(), "german");
    EXPECT_EQ(box(dialog, 0)->count(), 9); // Enter added nothing
    // The window reads the open dialog's live slots: 0 and 1 are now -1, while 2 and 3 keep the
    // stored 3 and 4.
    EXPECT_EQ(window->languageSlots(), (std::array{-1, -1, 3, 4}));

    click(dialog, "Command1");
    EXPECT_EQ(storedSlots(), (Slots{"-1", "-1", "3", "4"}));
    // Typed slots show their text as typed; 3 and 4 show as Norwegian and Swedish.
    EXPECT_EQ(window->controls().text9->text(), "English->german->Norwegian->Swedish");
}

TEST_F(LanguageDialogTest, ExitAndCloseBoxStoreNothingAndTheNextOpeningShowsTheStoredChoice)
{
    store("lang0", "5");
    store("lang1", "-1");
    store("lang2", "-1");
    store("lang3", "-1");
    openWindow();
    window->controls().text9->setText("unchanged");

    // The same check runs for the Exit button and then for the window's close box; both must
    // discard the choice.
    for (const bool useCloseBox : {false, true}) {
        LanguageDialog& dialog = openDialog();
        ASSERT_EQ(dialog.slot(0), 5);
        box(dialog, 0)->setCurrentIndex(2);
        // The unsaved index 2 is already what the window reports.
        EXPECT_EQ(window->languageSlots()[0], 2); // unsaved choices are live while it is open
        if (useCloseBox)
            dialog.close();
        else
            click(dialog, "Command2");
        EXPECT_FALSE(window->isLanguageDialogLoaded());
        EXPECT_EQ(stored("lang0"), "5");
        EXPECT_EQ(window->controls().text9->text(), "unchanged");
        // The next read loads a fresh dialog from the stored values, hidden.
        EXPECT_EQ(window->languageSlots(), (std::array{5, -1, -1, -1}));
        EXPECT_FALSE(window->languageDialog().isVisible());
    }
}

TEST_F(LanguageDialogTest, InvalidStoredValueLeavesTheSlotsBeforeItApplied)
{
    // "9" is past the nine rows 0 to 8, so loading stops at lang2: slots 0 and 1 keep 3 and 6, and
    // slots 2 and 3 stay -1 even though lang3 holds a valid "0".
    store("lang0", "3");
    store("lang1", "6");
    store("lang2", "9");
    store("lang3", "0");
    openWindow();
    LanguageDialog& dialog = openDialog();
    EXPECT_EQ(dialog.slots(), (std::array{3, 6, -1, -1}));
    EXPECT_EQ(dialog.boxTexts(), (std::array<QString, 4>{"Norwegian", "Italian", "None", "None"}));
}

TEST_F(LanguageDialogTest, MissingStoredValueLeavesEveryBoxUntouched)
{
    // Unlike the invalid value above, a missing key means none of the slots is applied, not even
    // the valid ones before it.
    store("lang0", "3");
    store("lang1", "6");
    store("lang2", "0"); // "lang3" never stored
    openWindow();
    LanguageDialog& dialog = openDialog();
    EXPECT_EQ(dialog.slots(), (std::array{-1, -1, -1, -1}));
    EXPECT_EQ(dialog.boxTexts(), (std::array<QString, 4>{"None", "None", "None", "None"}));
}

TEST_F(LanguageDialogTest, RefusedWriteIsReportedAndTheDialogStaysOpen)
{
    openWindow();
    window->controls().text9->setText("unchanged");
    LanguageDialog& dialog = openDialog();
    box(dialog, 0)->setCurrentIndex(4);
    // Writing lang1 is made to fail.
    blockValue("lang1");

    click(dialog, "Command1");
    // lang0 is written before the failure and lang2 is never tried, so the writes go in slot order
    // and stop at the first one refused.
    EXPECT_EQ(stored("lang0"), "4");
    EXPECT_EQ(stored("lang2"), std::nullopt);
    // After the refused write the summary keeps its old text, and the dialog stays loaded and
    // shown.
    EXPECT_EQ(window->controls().text9->text(), "unchanged");
    EXPECT_TRUE(window->isLanguageDialogLoaded());
    EXPECT_TRUE(dialog.isVisible());
    // The status bar message names the key that could not be written.
    EXPECT_TRUE(window->controls().statusBar1->currentMessage().contains("lang1"));

    unblockValue("lang1");
    click(dialog, "Command1");
    EXPECT_EQ(storedSlots(), (Slots{"4", "-1", "-1", "-1"}));
    // With the block lifted, the second Save completes; index 4 is Swedish.
    EXPECT_EQ(window->controls().text9->text(), "Swedish->None->None->None");
}

TEST_F(LanguageDialogTest, TwoClicksOnLanguageLeaveOneDialog)
{
    openWindow();
    LanguageDialog& first = openDialog();
    LanguageDialog& second = openDialog();
    EXPECT_EQ(&first, &second);
    // Top-level widgets named "Lang" are counted, leaving out any dialog already unloaded.
    int dialogs = 0;
    for (QWidget* topLevel : QApplication::topLevelWidgets())
        dialogs += topLevel->objectName() == "Lang" && !static_cast<LanguageDialog*>(topLevel)->isUnloaded();
    EXPECT_EQ(dialogs, 1);
}

TEST_F(LanguageDialogTest, SlotReadLoadsTheDialogHidden)
{
    store("lang0", "2");
    store("lang1", "0");
    store("lang2", "-1");
    store("lang3", "8");
    // With "auth" stored, start-up does not load the dialog, so the first languageSlots call below
    // is what loads it.
    store("auth", "x"); // stops the start-up load before the languages
    store("user", "u");
    store("pass", "p");
    store("port", "80");
    store("IP", "h");
    openWindow();
    ASSERT_FALSE(window->isLanguageDialogLoaded());
    // Reading the slots creates the dialog with the stored values {2, 0, -1, 8} and leaves it
    // hidden.
    EXPECT_EQ(window->languageSlots(), (std::array{2, 0, -1, 8}));
    EXPECT_TRUE(window->isLanguageDialogLoaded());
    EXPECT_FALSE(window->languageDialog().isVisible());
}

TEST_F(LanguageDialogTest, LayoutOfTheDialog)
{
    openWindow();
    LanguageDialog& dialog = openDialog();
    EXPECT_EQ(dialog.objectName(), "Lang");
    EXPECT_EQ(dialog.windowTitle(), "Language Preference");
    // No parent: the dialog is a top-level window of its own and does not block the main window.
    EXPECT_EQ(dialog.parent(), nullptr);
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(216, 118));
    // Equal minimum and maximum sizes keep the dialog at a fixed 216 by 118.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(128, 128, 128));
    // The dialog has no icon set, even though the main window has one.
    EXPECT_TRUE(dialog.windowIcon().isNull()); // no icon of its own
    EXPECT_FALSE(window->windowIcon().isNull());

    struct Expected {
        const char* name;
        const char* text;
        QRect place;
    };
    // Geometries are in pixels. The table order is also the expected tab order, so Exit comes last
    // although it sits beside the last box.
    const Expected expected[] = {
        {"Command1", "Save", {6, 7, 75, 22}},          {"Combo1(0)", "None", {85, 7, 126, 21}},
        {"Combo1(1)", "None", {85, 34, 126, 21}},      {"Combo1(2)", "None", {85, 62, 126, 21}},
        {"Combo1(3)", "None", {85, 88, 126, 21}},      {"Command2", "Exit", {6, 89, 75, 22}},
    };
    std::vector<QWidget*> inTabOrder;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        auto* control = dialog.findChild<QWidget*>(QLatin1String(e.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), e.place);
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text(), e.text);
        }
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            EXPECT_EQ(combo->currentText(), e.text);
            EXPECT_TRUE(combo->isEditable());
        }
        EXPECT_TRUE(control->toolTip().isEmpty());
        inTabOrder.push_back(control);
    }

    // The dialog is activated first, because focus is only given in an active window.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), inTabOrder[0]); // Save has the focus
    for (std::size_t i = 1; i < inTabOrder.size(); ++i) {
        // Each Tab press must move the focus to the next control in the table.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), inTabOrder[i]) << i;
    }
}

} // namespace
} // namespace brisklet::test
