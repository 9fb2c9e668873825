// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QWidget;

namespace brisklet {

// The window's client area: the whole layout when wide, cut off before the Transcode
// panel when narrow. Outer sizes 10665 / 14625 x 6555 twips less a border of 120 x 405.
constexpr int kNarrowClientWidth = 703;
constexpr int kWideClientWidth = 967;
constexpr int kClientHeight = 410;
constexpr int kStatusBarHeight = 22;

// Where the client area's corner opens on the screen (480, 630 twips).
constexpr int kWindowLeft = 32;
constexpr int kWindowTop = 42;

// Every control of the window that other code reads or writes, named as in the window.
struct MainWindowControls {
    // Receiver panel
    QGroupBox* frame2 = nullptr;
    QPushButton* command4 = nullptr; // Wakeup
    QPushButton* command8 = nullptr; // Standby
    QPushButton* command9 = nullptr; // Fill Channel List
    QListWidget* list1 = nullptr;    // user bouquets
    QListWidget* list2 = nullptr;    // channels
    // Connection and command column
    QLineEdit* text1 = nullptr; // receiver address
    QLineEdit* text7 = nullptr; // receiver's HTTP port
    QPushButton* command1 = nullptr; // Stream
    QLabel* label18 = nullptr; // Username
    QLabel* label19 = nullptr; // Password
    QCheckBox* check3 = nullptr; // Http Authentication
    QLineEdit* text4 = nullptr; // user name
    QLineEdit* text5 = nullptr; // password
    QPushButton* command2 = nullptr; // Language
    QLineEdit* text9 = nullptr; // language summary
    QPushButton* command6 = nullptr; // EPG/Chan info
    QPlainTextEdit* text3 = nullptr; // programme-guide text
    QPlainTextEdit* text6 = nullptr; // help
    QCheckBox* check1 = nullptr; // Transcode
    QPushButton* command3 = nullptr; // Exit
    // Transcode panel
    QGroupBox* frame1 = nullptr;
    QComboBox* combo2 = nullptr; // output method
    QLineEdit* text8 = nullptr;  // destination address
    QLineEdit* text2 = nullptr;  // destination port
    std::array<QComboBox*, 7> combo1{}; // Combo1(0) to Combo1(6)
    QStatusBar* statusBar1 = nullptr;
};

// Creates every control as a child of the window with its name, text, tool tip, place,
// colours, initial state and tab order. The lists of the Transcode panel stay empty.
MainWindowControls buildMainWindowLayout(QWidget* window);

} // namespace brisklet
