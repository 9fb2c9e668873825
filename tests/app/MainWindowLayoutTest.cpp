// SPDX-License-Identifier: GPL-2.0-or-later
#include "AppFixture.h"

#include "app/HelpText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QStatusBar>

namespace brisklet::test {
namespace {

// One value per widget class the main window's table expects; className and shownText map each
// value to its Qt class and to the text it shows.
enum class Kind { Frame, Label, Button, TextBox, MultiLine, ListBox, ComboBox, CheckBox };

// Expected state of one main-window control, keyed by object name. The place is given in twips and
// divided by 15 to get pixels, so Command4's {345, 390, 1455, 375} becomes QRect(23, 26, 97, 25).
struct ExpectedControl {
    const char* name;
    Kind kind;
    // nullptr means the help text kHelpText, which Text6 shows.
    const char* text;
    const char* toolTip;
    int left, top, width, height; // twips
    // Label18, Label19, Text4 and Text5 start hidden until Check3 is ticked; Text9, Text3 and
    // Text6 start disabled.
    bool hidden = false;
    bool disabled = false;
};

// Every control the main window must have. Each is checked as a direct child of the window, found
// by its object name.
const ExpectedControl kExpected[] = {
    {"Frame2", Kind::Frame, "DB Control", "", 105, 90, 4785, 5610},
    {"Command4", Kind::Button, "Wakeup", "Wake the DB up from standby", 345, 390, 1455, 375},
    {"Command8", Kind::Button, "Standby", "Put Db in standby-mode", 3135, 375, 1455, 375},
    {"Command9", Kind::Button, "Fill Channel List", "Click here to fill User bouquets list.", 1800, 960, 1380, 405},
    {"Label11", Kind::Label, "User Bouquets", "", 285, 1320, 1515, 315},
    {"Label12", Kind::Label, "Channel", "", 4095, 1350, 585, 195},
    {"List1", Kind::ListBox, "", "Double-click to choose user bouquet", 255, 1530, 2175, 3960},
    {"List2", Kind::ListBox, "", "Double-click to change channel", 2565, 1530, 2160, 3960},
    {"Label1", Kind::Label, "Dreambox IP - Port", "", 5010, 285, 1335, 195},
    {"Text1", Kind::TextBox, "", "", 6405, 180, 1935, 375},
    {"Text7", Kind::TextBox, "80", "", 8355, 180, 495, 375},
    {"Command1", Kind::Button, "Stream", "", 8955, 180, 1455, 375},
    {"Label18", Kind::Label, "Username", "", 6900, 645, 1620, 225, true},
    {"Label19", Kind::Label, "Password", "", 8580, 645, 1665, 270, true},
    {"Check3", Kind::CheckBox, "Http Authentication", "", 5235, 870, 1695, 375},
    {"Text4", Kind::TextBox, "root", "", 6900, 840, 1575, 375, true},
    {"Text5", Kind::TextBox, "tarnwick", "", 8580, 840, 1575, 375, true},
    {"Command2", Kind::Button, "Language", "", 5265, 1470, 1455, 375},
    {"Text9", Kind::TextBox, "", "", 6900, 1470, 3270, 375, false, true},
    {"Command6", Kind::Button, "EPG/Chan info", "Shows EPG for current channel if available", 5265, 2175, 1455, 375},
    {"Text3", Kind::MultiLine, "", "", 6900, 2145, 3405, 1290, false, true},
    {"Text6", Kind::MultiLine, nullptr, "", 5160, 3570, 3600, 2100, false, true},
    {"Check1", Kind::CheckBox, "Transcode", "", 9210, 3540, 1215, 375},
    {"Command3", Kind::Button, "Exit", "", 8985, 4050, 1455, 375},
    {"Frame1", Kind::Frame, "Transcode", "", 10635, 90, 3765, 5610},
    {"Label9", Kind::Label, "Output Method", "", 10815, 420, 1335, 255},
    {"Combo2", Kind::ComboBox, "http", "", 12585, 375, 1695, 315},
    {"Label13", Kind::Label, "Destination IP", "", 10830, 855, 1650, 300},
    {"Text8", Kind::TextBox, "", "", 12585, 825, 1665, 300},
    {"Label10", Kind::Label, "Port", "", 10830, 1275, 855, 255},
    {"Text2", Kind::TextBox, "", "", 12585, 1260, 1680, 285},
    {"Label2", Kind::Label, "Encapsulation Method", "", 10800, 1770, 1815, 255},
    {"Combo1(0)", Kind::ComboBox, "asf", "", 12585, 1710, 1695, 315},
    {"Label3", Kind::Label, "Video Codec", "", 10800, 2235, 1695, 255},
    {"Combo1(1)", Kind::ComboBox, "DIV3", "", 12585, 2175, 1695, 315},
    {"Label4", Kind::Label, "Video Bitrate", "", 10815, 2715, 1695, 255},
    {"Combo1(2)", Kind::ComboBox, "128", "", 12585, 2655, 1695, 315},
    {"Label5", Kind::Label, "Scale", "", 10815, 3195, 1695, 255},
    {"Combo1(3)", Kind::ComboBox, "0.5", "", 12585, 3165, 1695, 315},
    {"Label6", Kind::Label, "Audio Codec", "", 10815, 3675, 1695, 255},
    {"Combo1(4)", Kind::ComboBox, "mp3", "", 12585, 3645, 1695, 315},
    {"Label7", Kind::Label, "Audio Bitrate", "", 10800, 4200, 1695, 255},
    {"Combo1(5)", Kind::ComboBox, "64", "", 12585, 4155, 1695, 315},
    {"Label8", Kind::Label, "Channels", "", 10830, 4665, 1695, 255},
    {"Combo1(6)", Kind::ComboBox, "2", "", 12585, 4605, 1695, 315},
};

// Reads the text a control shows, using the accessor of its kind. A list box gives its items
// joined by newlines, so an empty List1 or List2 gives "".
QString shownText(QWidget* control, Kind kind)
{
    switch (kind) {
    case Kind::Frame: return qobject_cast<QGroupBox*>(control)->title();
    case Kind::Label: return qobject_cast<QLabel*>(control)->text();
    case Kind::Button: return qobject_cast<QPushButton*>(control)->text();
    case Kind::TextBox: return qobject_cast<QLineEdit*>(control)->text();
    case Kind::MultiLine: return qobject_cast<QPlainTextEdit*>(control)->toPlainText();
    case Kind::ListBox: {
        QStringList items;
        const auto* list = qobject_cast<QListWidget*>(control);
        for (int row = 0; row < list->count(); ++row)
            items.append(list->item(row)->text());
        return items.join('\n');
    }
    case Kind::ComboBox: return qobject_cast<QComboBox*>(control)->currentText();
    case Kind::CheckBox: return qobject_cast<QCheckBox*>(control)->text();
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// Qt class names passed to QObject::inherits, so subclasses of these classes also pass.
const char* className(Kind kind)
{
    switch (kind) {
    case Kind::Frame: return "QGroupBox";
    case Kind::Label: return "QLabel";
    case Kind::Button: return "QPushButton";
    case Kind::TextBox: return "QLineEdit";
    case Kind::MultiLine: return "QPlainTextEdit";
    case Kind::ListBox: return "QListWidget";
    case Kind::ComboBox: return "QComboBox";
    case Kind::CheckBox: return "QCheckBox";
    }
    return "";
}

using MainWindowLayoutTest = AppFixture;

TEST_F(MainWindowLayoutTest, EveryControlHasItsNameKindTextToolTipPlaceAndState)
{
    openWindow();
    const QColor grey(128, 128, 128);
    const QColor white(255, 255, 255);
    const QPalette system = QApplication::palette();
    for (const ExpectedControl& e : kExpected) {
        SCOPED_TRACE(e.name);
        auto* control = window->findChild<QWidget*>(QLatin1String(e.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), window.get());
        EXPECT_TRUE(control->inherits(className(e.kind)));
        // kHelpText has CR LF line ends, but QPlainTextEdit::toPlainText joins its lines with a
        // bare LF, so the expected text is converted before comparing.
        const QString expectedText = e.text ? QString::fromUtf8(e.text)
                                            : QString::fromUtf8(kHelpText).replace("\r\n", "\n");
        EXPECT_EQ(shownText(control, e.kind), expectedText);
        EXPECT_EQ(control->toolTip(), QString::fromUtf8(e.toolTip));
        // Integer division by 15 turns twips into pixels; for example, Text1's left of 6405
        // becomes 427.
        EXPECT_EQ(control->geometry(), QRect(e.left / 15, e.top / 15, e.width / 15, e.height / 15));
        EXPECT_EQ(control->isHidden(), e.hidden);
        EXPECT_EQ(control->isEnabled(), !e.disabled);

        // Labels, check boxes and frames have white text on grey; every other control keeps the
        // system window-text colour on the grey background.
        const bool greyWithWhiteText = e.kind == Kind::Label || e.kind == Kind::CheckBox || e.kind == Kind::Frame;
        const auto colour = [](const QPalette& palette, QPalette::ColorRole role) {
            // Only the Active colour group is compared; inactive and disabled colours are not
            // checked.
            return palette.color(QPalette::Active, role);
        };
        EXPECT_EQ(colour(control->palette(), QPalette::Window), grey);
        EXPECT_EQ(colour(control->palette(), QPalette::WindowText),
                  greyWithWhiteText ? white : colour(system, QPalette::WindowText));
        // Button and input colours are left at the system palette's values.
        for (const QPalette::ColorRole role : {QPalette::Button, QPalette::ButtonText, QPalette::Base, QPalette::Text})
            EXPECT_EQ(colour(control->palette(), role), colour(system, role)) << role;

        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            EXPECT_TRUE(combo->isEditable());
            // With NoInsert and no completer, text typed into a box is neither added as an entry
            // nor completed to one (see TypedTranscodeValueStaysAsTyped).
            EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
            EXPECT_EQ(combo->completer(), nullptr);
        }
        if (auto* line = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(line->echoMode(), QLineEdit::Normal); // the password shows in clear
            EXPECT_TRUE(line->inputMask().isEmpty());
            // 32767 is QLineEdit's default maxLength.
            EXPECT_EQ(line->maxLength(), 32767); // Qt's default: no limit of ours
        }
        if (auto* multiLine = qobject_cast<QPlainTextEdit*>(control)) {
            EXPECT_EQ(multiLine->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            // Text is wrapped at the widget's width, and neither scroll bar is ever shown.
            EXPECT_EQ(multiLine->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            EXPECT_EQ(multiLine->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
    }
}

TEST_F(MainWindowLayoutTest, WindowIsNarrowFixedGreyAndPlacedNearTheCorner)
{
    openWindow();
    EXPECT_EQ(window->objectName(), "VLC");
    EXPECT_EQ(window->windowTitle(), "VLC");
    // The window sits at (32, 42) and is 703 by 410, which is narrow enough to cut off the
    // Transcode panel.
    EXPECT_EQ(window->geometry(), QRect(32, 42, 703, 410));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(128, 128, 128));

    const QStatusBar* bar = window->controls().statusBar1;
    EXPECT_EQ(bar->objectName(), "StatusBar1");
    // The status bar fills the bottom 22 pixels: 388 + 22 = 410, the window's height.
    EXPECT_EQ(bar->geometry(), QRect(0, 388, 703, 22));
    // Unlike the controls, the status bar keeps the system window colour instead of grey.
    EXPECT_EQ(bar->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_TRUE(bar->currentMessage().isEmpty()); // until the clock's first tick
}

TEST_F(MainWindowLayoutTest, HelpTextIsTenLinesOfThreeHundredSeventeenCharacters)
{
    const QString help = QString::fromUtf8(kHelpText);
    // The 317 characters include every CR LF pair.
    EXPECT_EQ(help.size(), 317);
    QStringList lines = help.split("\r\n");
    // Because the text ends in CR LF, splitting on it gives ten lines plus an empty eleventh part.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.takeLast(), ""); // the tenth line ends in CR LF too
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lines[i].endsWith(' '), i == 1 || i == 3 || i == 5 || i == 7) << i;
    EXPECT_EQ(lines[1], "* Click on \"Fill Channel List\" to see all user ");
    // Every LF is preceded by a CR.
    EXPECT_FALSE(help.contains(QRegularExpression("[^\r]\n")));

    openWindow();
    const QPlainTextEdit* text6 = window->controls().text6;
    // QTextDocument counts the empty block after the final line break, giving 11.
    EXPECT_EQ(text6->document()->blockCount(), 11); // ten lines and the empty one after the last break
    EXPECT_EQ(text6->document()->findBlockByNumber(9).text(), "* Click language to set language preferences");
}

TEST_F(MainWindowLayoutTest, TabOrderSkipsDisabledAndHiddenControls)
{
    openWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Collects object names in focus order, starting at the current focus and pressing Tab up to
    // 40 times until the first name comes round again. A combo box's inner line edit has no object
    // name, so the walk climbs to the named parent.
    const auto tabCycle = [this] {
        QStringList order{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            while (focus && focus->objectName().isEmpty()) // a combo box's text field
                focus = focus->parentWidget();
            if (focus->objectName() == order.first())
                break;
            order.append(focus->objectName());
        }
        return order;
    };
    // Hidden Text4 and Text5 and disabled Text9, Text3 and Text6 are absent; frames and labels
    // take no focus.
    EXPECT_EQ(tabCycle(), QStringList({"Command1", "Text1", "Check1", "Command3", "Combo1(0)", "Combo1(1)",
                                       "Combo1(2)", "Combo1(3)", "Combo1(4)", "Combo1(5)", "Combo1(6)", "Combo2",
                                       "Text2", "Command6", "Command4", "Command8", "Check3", "List1", "List2",
                                       "Command9", "Text7", "Text8", "Command2"}));

    // Once Check3 is ticked, Text4 and Text5 are visible and join the cycle right after Check3,
    // before List1.
    window->controls().check3->setChecked(true);
    // Starting again from Command1 gives the second cycle the same first entry as the first.
    window->controls().command1->setFocus();
    const QStringList withCredentials = tabCycle();
    const qsizetype afterCheck3 = withCredentials.indexOf("Check3") + 1;
    EXPECT_EQ(withCredentials.mid(afterCheck3, 3), QStringList({"Text4", "Text5", "List1"}));
}

TEST_F(MainWindowLayoutTest, StreamHasTheFocusAtStart)
{
    openWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), window->controls().command1);
}

TEST_F(MainWindowLayoutTest, TranscodeListsHoldTheirEntriesInOrder)
{
    const MainWindowControls& w = openWindow(false).controls();
    const QStringList expected[] = {
        {"ts", "ps", "mpeg1", "ogg", "asf", "mp4", "mov", "wav", "raw"},
        {"mp1v", "mp2v", "mp4v", "DIV1", "DIV2", "DIV3", "H263", "h264", "I263", "WMV1", "WMV2", "MJPEG", "theo"},
        {"3072", "2048", "1024", "768", "512", "384", "256", "192", "128", "96", "64", "32", "16"},
        {"0.25", "0.5", "0.75", "1", "1.25", "1.50", "1.75", "2"},
        {"mpga", "mp2a", "mp3", "mp4a", "a52", "vorb", "flac", "spx", "s16l", "fl32"},
        {"512", "256", "192", "128", "96", "64", "32", "16"},
        {"1", "2", "4", "6"},
    };
    // Starting rows match kExpected's texts, for example row 4 of the first list is "asf", row 8
    // of the bitrates is "128", and row 1 of the channels is "2".
    const int initialRows[] = {4, 5, 8, 1, 2, 5, 1};
    const auto entries = [](const QComboBox* combo) {
        QStringList items;
        for (int row = 0; row < combo->count(); ++row)
            items.append(combo->itemText(row));
        return items;
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(entries(w.combo1[i]), expected[i]) << i;
        EXPECT_EQ(w.combo1[i]->currentIndex(), initialRows[i]) << i;
    }
    EXPECT_EQ(entries(w.combo2), QStringList({"http", "mmsh", "udp", "rtp"}));
    EXPECT_EQ(w.combo2->currentIndex(), 0);
}

TEST_F(MainWindowLayoutTest, TypedTranscodeValueStaysAsTyped)
{
    openWindow();
    QComboBox* videoCodec = window->controls().combo1[1];
    videoCodec->lineEdit()->selectAll();
    // "h263" differs from the entry "H263" only in case.
    QTest::keyClicks(videoCodec->lineEdit(), "h263");
    QTest::keyClick(videoCodec->lineEdit(), Qt::Key_Return);
    // Moving the focus away ends the edit; the text stays as typed, no entry is selected (index
    // -1), and the count stays at 13 because nothing was inserted.
    window->controls().text8->setFocus();
    EXPECT_EQ(videoCodec->currentText(), "h263"); // not the entry "H263"
    EXPECT_EQ(videoCodec->currentIndex(), -1);
    EXPECT_EQ(videoCodec->count(), 13);
}

TEST_F(MainWindowLayoutTest, HttpAuthenticationShowsAndHidesTheCredentialsKeepingTheirTexts)
{
    openWindow();
    const MainWindowControls& w = window->controls();
    // A credential edited while hidden keeps its text when shown and when hidden again.
    w.text4->setText("changed while hidden");
    const std::vector<QWidget*> credentials{w.label18, w.label19, w.text4, w.text5};

    // Ticking Check3 shows both labels and both fields.
    QTest::mouseClick(w.check3, Qt::LeftButton);
    for (QWidget* c : credentials)
        EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
    EXPECT_EQ(w.label18->text(), "Username");
    EXPECT_EQ(w.label19->text(), "Password");
    EXPECT_EQ(w.text4->text(), "changed while hidden");
    EXPECT_EQ(w.text5->text(), "tarnwick");

    // Unticking hides all four again.
    QTest::mouseClick(w.check3, Qt::LeftButton);
    for (QWidget* c : credentials)
        EXPECT_FALSE(c->isVisible()) << c->objectName().toStdString();
    EXPECT_EQ(w.text4->text(), "changed while hidden");
}

TEST_F(MainWindowLayoutTest, TranscodeWidensTheWindowToShowItsPanelAndKeepsItsValues)
{
    openWindow();
    const MainWindowControls& w = window->controls();
    // Frame1's left edge is 10635 / 15 = 709 pixels, past the narrow window's 703-pixel width.
    EXPECT_GE(w.frame1->geometry().left(), window->width()); // cut off while narrow
    w.text8->setText("192.168.1.20");
    w.combo1[3]->setCurrentIndex(5);

    QTest::mouseClick(w.check1, Qt::LeftButton);
    // 967 pixels wide is enough for Frame1, whose right edge is (10635 + 3765) / 15 - 1 = 959. The
    // window stays fixed in size.
    EXPECT_EQ(window->size(), QSize(967, 410));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_LE(w.frame1->geometry().right(), window->width() - 1); // whole panel in view
    EXPECT_EQ(w.statusBar1->width(), 967);
    // The window widens to the right and keeps its top-left corner.
    EXPECT_EQ(window->geometry().topLeft(), QPoint(32, 42));

    QTest::mouseClick(w.check1, Qt::LeftButton);
    EXPECT_EQ(window->size(), QSize(703, 410));
    EXPECT_EQ(w.statusBar1->width(), 703);
    EXPECT_EQ(w.text8->text(), "192.168.1.20");
    // Row 5 of the scale list is "1.50"; the panel's values survive being hidden, and the panel
    // stays enabled.
    EXPECT_EQ(w.combo1[3]->currentText(), "1.50");
    EXPECT_TRUE(w.frame1->isEnabled());
}

} // namespace
} // namespace brisklet::test
