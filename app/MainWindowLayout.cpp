// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/MainWindowLayout.h"

#include "app/CaptionFont.h"
#include "app/EditableComboBox.h"
#include "app/FrameStyle.h"
#include "app/HelpText.h"
#include "app/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <vector>

namespace brisklet {

namespace {

// Chooses which widget class makeControl creates for a row.
enum class Kind { Frame, Label, Button, TextBox, MultiLineTextBox, ListBox, ComboBox, CheckBox };
// Hidden controls are hidden after creation; Disabled ones are disabled through
// disableKeepingTextReadable.
enum class Initially { Shown, Hidden, Disabled };

// Marks rows that are left out of the tab order.
constexpr int kNoFocus = -1;

// One row of kControls per control. The place is in twips and becomes pixels through toPixels; the
// name becomes the object name that buildMainWindowLayout looks controls up by.
struct ControlRow {
    const char* name;
    Kind kind;
    const char* text;    // caption or initial text
    const char* toolTip; // empty for none
    TwipsRect place;     // client coordinates
    int tab;             // position in the tab order, kNoFocus for controls that take no focus
    Initially initially = Initially::Shown;
};

// Frames first: controls created later lie on top of them.
const ControlRow kControls[] = {
    {"Frame2", Kind::Frame, "DB Control", "", {105, 90, 4785, 5610}, kNoFocus},
    {"Frame1", Kind::Frame, "Transcode", "", {10635, 90, 3765, 5610}, kNoFocus},

    // Receiver panel
    {"Command4", Kind::Button, "Wakeup", "Wake the DB up from standby", {345, 390, 1455, 375}, 16},
    {"Command8", Kind::Button, "Standby", "Put Db in standby-mode", {3135, 375, 1455, 375}, 17},
    {"Command9", Kind::Button, "Fill Channel List", "Click here to fill User bouquets list.",
     {1800, 960, 1380, 405}, 25},
    {"Label11", Kind::Label, "User Bouquets", "", {285, 1320, 1515, 315}, kNoFocus},
    {"Label12", Kind::Label, "Channel", "", {4095, 1350, 585, 195}, kNoFocus},
    {"List1", Kind::ListBox, "", "Double-click to choose user bouquet", {255, 1530, 2175, 3960}, 23},
    {"List2", Kind::ListBox, "", "Double-click to change channel", {2565, 1530, 2160, 3960}, 24},

    // Connection and command column
    {"Label1", Kind::Label, "Dreambox IP - Port", "", {5010, 285, 1335, 195}, kNoFocus},
    {"Text1", Kind::TextBox, "", "", {6405, 180, 1935, 375}, 1},
    {"Text7", Kind::TextBox, "80", "", {8355, 180, 495, 375}, 27},
    {"Command1", Kind::Button, "Stream", "", {8955, 180, 1455, 375}, 0},
    {"Label18", Kind::Label, "Username", "", {6900, 645, 1620, 225}, kNoFocus, Initially::Hidden},
    {"Label19", Kind::Label, "Password", "", {8580, 645, 1665, 270}, kNoFocus, Initially::Hidden},
    {"Check3", Kind::CheckBox, "Http Authentication", "", {5235, 870, 1695, 375}, 18},
    {"Text4", Kind::TextBox, "root", "", {6900, 840, 1575, 375}, 19, Initially::Hidden},
    {"Text5", Kind::TextBox, "tarnwick", "", {8580, 840, 1575, 375}, 20, Initially::Hidden},
    {"Command2", Kind::Button, "Language", "", {5265, 1470, 1455, 375}, 44},
    {"Text9", Kind::TextBox, "", "", {6900, 1470, 3270, 375}, 45, Initially::Disabled},
    {"Command6", Kind::Button, "EPG/Chan info", "Shows EPG for current channel if available",
     {5265, 2175, 1455, 375}, 14},
    {"Text3", Kind::MultiLineTextBox, "", "", {6900, 2145, 3405, 1290}, 15, Initially::Disabled},
    {"Text6", Kind::MultiLineTextBox, kHelpText, "", {5160, 3570, 3600, 2100}, 26, Initially::Disabled},
    {"Check1", Kind::CheckBox, "Transcode", "", {9210, 3540, 1215, 375}, 3},
    {"Command3", Kind::Button, "Exit", "", {8985, 4050, 1455, 375}, 4},

    // Transcode panel: each label, then its input control
    {"Label9", Kind::Label, "Output Method", "", {10815, 420, 1335, 255}, kNoFocus},
    {"Combo2", Kind::ComboBox, "", "", {12585, 375, 1695, 315}, 12},
    {"Label13", Kind::Label, "Destination IP", "", {10830, 855, 1650, 300}, kNoFocus},
    {"Text8", Kind::TextBox, "", "", {12585, 825, 1665, 300}, 28},
    {"Label10", Kind::Label, "Port", "", {10830, 1275, 855, 255}, kNoFocus},
    {"Text2", Kind::TextBox, "", "", {12585, 1260, 1680, 285}, 13},
    {"Label2", Kind::Label, "Encapsulation Method", "", {10800, 1770, 1815, 255}, kNoFocus},
    {"Combo1(0)", Kind::ComboBox, "", "", {12585, 1710, 1695, 315}, 5},
    {"Label3", Kind::Label, "Video Codec", "", {10800, 2235, 1695, 255}, kNoFocus},
    {"Combo1(1)", Kind::ComboBox, "", "", {12585, 2175, 1695, 315}, 6},
    {"Label4", Kind::Label, "Video Bitrate", "", {10815, 2715, 1695, 255}, kNoFocus},
    {"Combo1(2)", Kind::ComboBox, "", "", {12585, 2655, 1695, 315}, 7},
    {"Label5", Kind::Label, "Scale", "", {10815, 3195, 1695, 255}, kNoFocus},
    {"Combo1(3)", Kind::ComboBox, "", "", {12585, 3165, 1695, 315}, 8},
    {"Label6", Kind::Label, "Audio Codec", "", {10815, 3675, 1695, 255}, kNoFocus},
    {"Combo1(4)", Kind::ComboBox, "", "", {12585, 3645, 1695, 315}, 9},
    {"Label7", Kind::Label, "Audio Bitrate", "", {10800, 4200, 1695, 255}, kNoFocus},
    {"Combo1(5)", Kind::ComboBox, "", "", {12585, 4155, 1695, 315}, 10},
    {"Label8", Kind::Label, "Channels", "", {10830, 4665, 1695, 255}, kNoFocus},
    {"Combo1(6)", Kind::ComboBox, "", "", {12585, 4605, 1695, 315}, 11},
};

// The window background; kWhite is the caption colour that labels, check boxes and frame titles
// use on it.
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);

// Only WindowText changes, the role that captions and frame titles are painted with; the other
// colours stay the palette's.
void giveWhiteText(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, kWhite);
    widget->setPalette(palette);
}

// The box takes no input and no focus, but its text stays as legible as in any other box:
// the disabled colours are those of an enabled box.
void disableKeepingTextReadable(QWidget* box)
{
    box->setEnabled(false);
    QPalette palette = box->palette();
    // For each of the three roles, the Active colour is copied into the Disabled group, so the
    // disabled box paints like an enabled one.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    box->setPalette(palette);
}

QPlainTextEdit* makeMultiLineTextBox(const QString& text, QWidget* parent)
{
    auto* box = new QPlainTextEdit(parent);
    // With both scroll bars off, the text wraps at the box's width and no bar takes room from it.
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setPlainText(text); // each CR LF becomes one line break
    return box;
}

QWidget* makeControl(const ControlRow& row, QWidget* parent)
{
    // Both the caption and the initial text are UTF-8 C strings in the table.
    const QString text = QString::fromUtf8(row.text);
    switch (row.kind) {
    case Kind::Frame: {
        auto* frame = new QGroupBox(text, parent);
        giveWhiteText(frame);
        giveVisibleBorder(frame);
        return frame;
    }
    case Kind::Label: {
        auto* label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        giveWhiteText(label);
        return label;
    }
    case Kind::CheckBox: {
        auto* box = new QCheckBox(text, parent);
        giveWhiteText(box);
        return box;
    }
    // Buttons and input controls keep the palette's colours; only captions are made white.
    case Kind::Button:
        return new QPushButton(text, parent);
    // A text box starts with the row's text, such as "80" for Text7.
    case Kind::TextBox:
        return new QLineEdit(text, parent);
    case Kind::MultiLineTextBox:
        return makeMultiLineTextBox(text, parent);
    // List boxes and combo boxes ignore the row's text; their entries are added later by other
    // code.
    case Kind::ListBox:
        return new QListWidget(parent);
    case Kind::ComboBox:
        return new EditableComboBox(parent);
    }
    return nullptr;
}

QStatusBar* makeStatusBar(QWidget* window)
{
    // Created after every table control, so it is stacked above them along the bottom edge.
    auto* bar = new QStatusBar(window);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // The bar keeps the system's colours on the grey window.
    QPalette palette = bar->palette();
    // The window colour comes from the application palette, not the grey window that the bar would
    // otherwise inherit; autoFillBackground makes the bar paint it.
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    bar->setPalette(palette);
    bar->setAutoFillBackground(true);
    // Starts at the narrow width; setClientWidth later moves it to the window's current width.
    bar->setGeometry(0, kClientHeight - kStatusBarHeight, kNarrowClientWidth, kStatusBarHeight);
    return bar;
}

void setTabOrder(const std::vector<std::pair<int, QWidget*>>& focusable)
{
    // Sorted by tab number and chained pairwise, so gaps in the numbers do not matter: Command1
    // (0), Text1 (1), Check1 (3) and Command3 (4) follow one another in that order. std::sort is
    // not stable, so two rows with the same number would come in no fixed order.
    std::vector<std::pair<int, QWidget*>> ordered = focusable;
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1].second, ordered[i].second);
}

// Looks a control up by its object name and casts it to the wanted class. A missing name or a
// different class gives null, which Q_ASSERT catches only in builds that keep asserts.
template <typename Widget>
Widget* named(const QHash<QString, QWidget*>& controls, const char* name)
{
    auto* widget = qobject_cast<Widget*>(controls.value(QLatin1String(name)));
    Q_ASSERT(widget);
    return widget;
}

} // namespace

MainWindowControls buildMainWindowLayout(QWidget* window)
{
    // Font and palette are set on the window before any child exists, so every control is created
    // inheriting them.
    window->setFont(designFont());
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kGrey);
    window->setPalette(palette);
    window->setAutoFillBackground(true);

    // Each control is keyed by the object name taken from its row.
    QHash<QString, QWidget*> byName;
    std::vector<std::pair<int, QWidget*>> focusable;
    for (const ControlRow& row : kControls) {
        QWidget* control = makeControl(row, window);
        control->setObjectName(QLatin1String(row.name));
        control->setGeometry(row.place.toPixels());
        // An empty tool tip in the table means none, so only its first character is tested.
        if (*row.toolTip)
            control->setToolTip(QString::fromUtf8(row.toolTip));
        // Label18, Label19, Text4 and Text5 start hidden; the Check3 handler shows them.
        if (row.initially == Initially::Hidden)
            control->hide();
        if (row.initially == Initially::Disabled)
            disableKeepingTextReadable(control);
        // Rows with kNoFocus stay out of the tab chain; the disabled boxes are in it, but a
        // disabled widget takes no focus.
        if (row.tab != kNoFocus)
            focusable.emplace_back(row.tab, control);
        byName.insert(control->objectName(), control);
    }
    // Ordered once here, after every focusable control has been created.
    setTabOrder(focusable);

    MainWindowControls c;
    c.frame2 = named<QGroupBox>(byName, "Frame2");
    c.command4 = named<QPushButton>(byName, "Command4");
    c.command8 = named<QPushButton>(byName, "Command8");
    c.command9 = named<QPushButton>(byName, "Command9");
    c.list1 = named<QListWidget>(byName, "List1");
    c.list2 = named<QListWidget>(byName, "List2");
    c.text1 = named<QLineEdit>(byName, "Text1");
    c.text7 = named<QLineEdit>(byName, "Text7");
    c.command1 = named<QPushButton>(byName, "Command1");
    c.label18 = named<QLabel>(byName, "Label18");
    c.label19 = named<QLabel>(byName, "Label19");
    c.check3 = named<QCheckBox>(byName, "Check3");
    c.text4 = named<QLineEdit>(byName, "Text4");
    c.text5 = named<QLineEdit>(byName, "Text5");
    c.command2 = named<QPushButton>(byName, "Command2");
    c.text9 = named<QLineEdit>(byName, "Text9");
    c.command6 = named<QPushButton>(byName, "Command6");
    c.text3 = named<QPlainTextEdit>(byName, "Text3");
    c.text6 = named<QPlainTextEdit>(byName, "Text6");
    c.check1 = named<QCheckBox>(byName, "Check1");
    c.command3 = named<QPushButton>(byName, "Command3");
    c.frame1 = named<QGroupBox>(byName, "Frame1");
    c.combo2 = named<QComboBox>(byName, "Combo2");
    c.text8 = named<QLineEdit>(byName, "Text8");
    c.text2 = named<QLineEdit>(byName, "Text2");
    // Builds the names Combo1(0) to Combo1(6). This lookup does not go through named, so a missing
    // box stays null without an assertion.
    for (std::size_t i = 0; i < c.combo1.size(); ++i)
        c.combo1[i] = qobject_cast<QComboBox*>(byName.value(QStringLiteral("Combo1(%1)").arg(i)));
    c.statusBar1 = makeStatusBar(window);
    // Runs after all the controls exist, so it sees every caption in the window.
    fitCaptions(window);
    fitFixedText(c.text6);
    return c;
}

} // namespace brisklet
