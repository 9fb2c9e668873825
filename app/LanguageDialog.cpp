// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/LanguageDialog.h"

#include "app/EditableComboBox.h"
#include "app/CaptionFont.h"
#include "app/MainWindowLayout.h"
#include "app/Twips.h"
#include "platform/Failure.h"
#include "settings/SettingsStore.h"
#include "stream/AudioChoice.h"

#include <QCloseEvent>
#include <QPushButton>

namespace brisklet {

namespace {

// Fixed pixel sizes are the twips divided by 15: 3240 / 15 = 216 and 1770 / 15 = 118.
constexpr int kDialogWidth = 216;   // 3240 twips
constexpr int kDialogHeight = 118; // 1770 twips

constexpr TwipsRect kSavePlace{90, 105, 1125, 330};
constexpr TwipsRect kExitPlace{90, 1335, 1125, 330};
// One place per slot, top to bottom, all 1890 wide and 315 high.
constexpr std::array<TwipsRect, LanguageDialog::kSlots> kBoxPlaces{{
    {1275, 105, 1890, 315},
    {1275, 510, 1890, 315},
    {1275, 930, 1890, 315},
    {1275, 1320, 1890, 315},
}};

} // namespace

// Each table entry's name goes to the row its index names, so the order is that of the indices,
// not of the table's listing.
const std::array<QString, 9>& languageNames()
{
    // The rows of the language table the audio choice compares codes against, in its order.
    static const std::array<QString, 9> names = [] {
        std::array<QString, 9> rows;
        for (const LanguageCode& language : LanguageCodeTable)
            rows[language.index] = language.name;
        return rows;
    }();
    return names;
}

LanguageDialog::LanguageDialog(Registry& registry, SummaryWriter showSummary, FailureReporter reportFailure)
    : QWidget(nullptr, Qt::Dialog), registry_(registry), showSummary_(std::move(showSummary)),
      reportFailure_(std::move(reportFailure)), saveButton_(new QPushButton(QStringLiteral("Save"), this)),
      exitButton_(new QPushButton(QStringLiteral("Exit"), this))
{
    setObjectName(QStringLiteral("Lang"));
    setWindowTitle(QStringLiteral("Language Preference"));
    setFixedSize(kDialogWidth, kDialogHeight);
    setFont(designFont());
    QPalette palette = this->palette();
    // Mid-grey background, filled because autoFillBackground is set.
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(palette);
    setAutoFillBackground(true);

    saveButton_->setObjectName(QStringLiteral("Command1"));
    saveButton_->setGeometry(kSavePlace.toPixels());
    QWidget* previous = saveButton_;
    // Tab goes Save, the boxes in slot order, then Exit.
    for (int i = 0; i < kSlots; ++i) {
        auto* box = new EditableComboBox(this);
        box->setObjectName(QStringLiteral("Combo1(%1)").arg(i));
        box->setGeometry(kBoxPlaces[i].toPixels());
        QWidget::setTabOrder(previous, box);
        previous = box;
        boxes_[i] = box;
    }
    exitButton_->setObjectName(QStringLiteral("Command2"));
    exitButton_->setGeometry(kExitPlace.toPixels());
    QWidget::setTabOrder(previous, exitButton_);
    saveButton_->setFocus();
    fitCaptions(this);

    connect(saveButton_, &QPushButton::clicked, this, &LanguageDialog::save);
    connect(exitButton_, &QPushButton::clicked, this, &LanguageDialog::exitWithoutSaving);

    // "None" is only the initial text of each box, not an entry.
    for (QComboBox* box : boxes_) {
        for (const QString& name : languageNames())
            box->addItem(name);
        // Index -1 leaves no entry chosen, so slot() reads -1 for a box that still says "None".
        box->setCurrentIndex(-1);
        box->setEditText(QStringLiteral("None"));
    }
    applyStoredSlots();
}

void LanguageDialog::applyStoredSlots()
{
    try {
        const LanguageValues stored = SettingsStore(registry_).readLanguageValues();
        // Slots past the rows returned keep "None".
        const std::vector<int> rows = languageRowsUpToFirstInvalid(stored);
        for (std::size_t i = 0; i < rows.size(); ++i)
            setSlot(static_cast<int>(i), rows[i]);
    } catch (const Failure&) {
        // Nothing stored yet, or unreadable: the boxes keep "None", as on a first run.
    }
}

// The chosen row in languageNames, or -1 when none is chosen.
int LanguageDialog::slot(int index) const
{
    return boxes_.at(index)->currentIndex();
}

std::array<int, LanguageDialog::kSlots> LanguageDialog::slots() const
{
    // Reads boxes 0 to 3 in slot order.
    return {slot(0), slot(1), slot(2), slot(3)};
}

void LanguageDialog::setSlot(int index, int row)
{
    boxes_.at(index)->setCurrentIndex(row);
}

std::array<QString, LanguageDialog::kSlots> LanguageDialog::boxTexts() const
{
    // The visible texts, so an unchosen box gives "None" or whatever was typed.
    return {boxes_[0]->currentText(), boxes_[1]->currentText(), boxes_[2]->currentText(),
            boxes_[3]->currentText()};
}

// The dialog stays open when the write fails; the summary and unload follow only a successful
// write.
void LanguageDialog::save()
{
    try {
        SettingsStore(registry_).writeLanguageSlots(slots());
    } catch (const Failure& failure) {
        reportFailure_(failure);
        return;
    }
    showSummary_(languageSummary(boxTexts()));
    unload();
}

void LanguageDialog::exitWithoutSaving()
{
    unload();
}

// Closing by the window frame unloads as Exit does, without saving.
void LanguageDialog::closeEvent(QCloseEvent* event)
{
    unload();
    event->accept();
}

void LanguageDialog::unload()
{
    // Marked at once: a slot read before the deferred deletion must load a fresh dialog.
    unloaded_ = true;
    hide();
    deleteLater();
}

} // namespace brisklet
