/*
 * Builds a modeless dialog for editing the frame's tool bars, with two tabs: one lists menu
 * commands by category for adding to a bar, the other lists the bars with visibility check boxes,
 * a name field and the selected bar's buttons. Each action reads the current selections, hands
 * CMainFrame::ChangeToolBars (or CreateUserToolBar) a change to the ToolBarSet and shows the
 * outcome through Report. The frame's toolBarsChanged signal drives Refresh, which rebuilds the
 * bar list and restores the selected bar and button row; m_refreshing mutes the bar-list handlers
 * while the list is being rebuilt. The image choice, shared by both tabs, supplies the image for
 * new buttons and for setButtonImage.
 */
#include "frame/CustomizeDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <set>

#include "frame/MainFrame.h"

namespace {

// Item data role holding a command id in the command list and a bar id in the bar list.
constexpr int kIdRole = Qt::UserRole;

// Walks popups depth first and keeps command entries except ID_VIEW_TOOLBAR; separators are
// dropped. The pointers aim into MainMenu's static table, so they outlive the call.
void Collect(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::Command && entry.id != cmd::ID_VIEW_TOOLBAR) {
            out.push_back(&entry);
        } else if (entry.kind == MenuEntry::Kind::Popup) {
            Collect(entry.children, out);
        }
    }
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Without auto-default, a focused button doesn't become the dialog's default, so Enter doesn't
    // press it.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Ok maps to an empty text, so a success clears the status line. The 10 in the first message
// equals kMaxUserToolBars, 59441 − 59432 + 1.
QString ToolBarResultText(ToolBarResult result) {
    switch (result) {
        case ToolBarResult::Ok:
            return QString();
        case ToolBarResult::LimitReached:
            return QStringLiteral(
                "Es können höchstens 10 benutzerdefinierte Symbolleisten angelegt werden.");
        case ToolBarResult::NoSuchBar:
            return QStringLiteral("Bitte wählen Sie eine Symbolleiste aus.");
        case ToolBarResult::NotUserBar:
            return QStringLiteral(
                "Nur benutzerdefinierte Symbolleisten können umbenannt oder gelöscht werden.");
        case ToolBarResult::NoSuchButton:
            return QStringLiteral("Bitte wählen Sie eine Schaltfläche aus.");
        case ToolBarResult::UnknownCommand:
            return QStringLiteral("Bitte wählen Sie einen Befehl aus.");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

CustomizeDialog::CustomizeDialog(CMainFrame* frame) : QDialog(frame), m_frame(frame) {
    setWindowTitle(QStringLiteral("Anpassen"));
    m_tabs = new QTabWidget(this);

    // "Befehle": every command of the menus, by menu, to put on a bar.
    auto* commandsPage = new QWidget;
    m_categories = new QListWidget(commandsPage);
    m_categories->setObjectName(QStringLiteral("categories"));
    // Row 0 is "Alle Befehle", so row n (n ≥ 1) stands for MainMenu()[n - 1]; FillCommands relies
    // on this offset.
    m_categories->addItem(QStringLiteral("Alle Befehle"));
    for (const MenuEntry& popup : MainMenu()) {
        m_categories->addItem(PlainCommandText(popup.text));
    }
    m_commands = new QListWidget(commandsPage);
    m_commands->setObjectName(QStringLiteral("commands"));
    // Parented to the dialog rather than a tab page because the image applies to both tabs.
    m_image = new QComboBox(this);
    m_image->setObjectName(QStringLiteral("image"));
    // The item data is the image a button gets: kStandardImage, kTextOnly, or a user image's index
    // in userImages(), while the label counts from 1.
    m_image->addItem(QStringLiteral("Standardbild"), kStandardImage);
    m_image->addItem(QStringLiteral("Nur Text"), kTextOnly);
    const std::vector<QImage>& images = m_frame->userImages();
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        m_image->addItem(QIcon(QPixmap::fromImage(images[i])),
                         QStringLiteral("Benutzerdefiniertes Bild %1").arg(i + 1), i);
    }
    auto* add = Button(QStringLiteral("Zur Symbolleiste hinzufügen"), "add", commandsPage);
    auto* description = new QLabel(commandsPage);
    description->setWordWrap(true);
    auto* commandsLayout = new QGridLayout(commandsPage);
    auto* categoriesLabel = new QLabel(QStringLiteral("&Kategorien:"), commandsPage);
    categoriesLabel->setBuddy(m_categories);
    auto* commandsLabel = new QLabel(QStringLiteral("Be&fehle:"), commandsPage);
    commandsLabel->setBuddy(m_commands);
    commandsLayout->addWidget(categoriesLabel, 0, 0);
    commandsLayout->addWidget(commandsLabel, 0, 1);
    commandsLayout->addWidget(m_categories, 1, 0);
    commandsLayout->addWidget(m_commands, 1, 1);
    commandsLayout->addWidget(description, 4, 0, 1, 2);
    commandsLayout->addWidget(add, 5, 1, Qt::AlignRight);
    m_tabs->addTab(commandsPage, QStringLiteral("&Befehle"));

    // "Symbolleisten": the bars, their names and their buttons.
    auto* barsPage = new QWidget;
    m_bars = new QListWidget(barsPage);
    m_bars->setObjectName(QStringLiteral("bars"));
    m_name = new QLineEdit(barsPage);
    m_name->setObjectName(QStringLiteral("name"));
    m_new = Button(QStringLiteral("&Neu"), "new", barsPage);
    m_rename = Button(QStringLiteral("&Umbenennen"), "rename", barsPage);
    m_delete = Button(QStringLiteral("&Löschen"), "delete", barsPage);
    auto* reset = Button(QStringLiteral("&Zurücksetzen"), "reset", barsPage);
    m_buttons = new QListWidget(barsPage);
    m_buttons->setObjectName(QStringLiteral("buttons"));
    auto* remove = Button(QStringLiteral("&Entfernen"), "remove", barsPage);
    auto* up = Button(QStringLiteral("Nach &oben"), "up", barsPage);
    auto* down = Button(QStringLiteral("Nach u&nten"), "down", barsPage);
    auto* separator = Button(QStringLiteral("&Trennstrich einfügen"), "separator", barsPage);
    auto* image = Button(QStringLiteral("&Bild zuweisen"), "assignImage", barsPage);
    auto* barButtons = new QVBoxLayout;
    for (QPushButton* button : {m_new, m_rename, m_delete, reset}) {
        barButtons->addWidget(button);
    }
    barButtons->addStretch();
    auto* buttonButtons = new QVBoxLayout;
    for (QPushButton* button : {remove, up, down, separator, image}) {
        buttonButtons->addWidget(button);
    }
    buttonButtons->addStretch();
    auto* barsLayout = new QGridLayout(barsPage);
    auto* barsLabel = new QLabel(QStringLiteral("Sy&mbolleisten:"), barsPage);
    barsLabel->setBuddy(m_bars);
    barsLayout->addWidget(barsLabel, 0, 0);
    barsLayout->addWidget(m_bars, 1, 0);
    barsLayout->addLayout(barButtons, 1, 1);
    barsLayout->addWidget(new QLabel(QStringLiteral("Name der Symbolleiste:"), barsPage), 2, 0);
    barsLayout->addWidget(m_name, 3, 0);
    barsLayout->addWidget(new QLabel(QStringLiteral("Schaltflächen:"), barsPage), 4, 0);
    barsLayout->addWidget(m_buttons, 5, 0);
    barsLayout->addLayout(buttonButtons, 5, 1);
    m_tabs->addTab(barsPage, QStringLiteral("&Symbolleisten"));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    // The image applies to new buttons and, with "Bild zuweisen", to the selected one.
    auto* imageRow = new QHBoxLayout;
    auto* imageLabel = new QLabel(QStringLiteral("Schaltflächenbild:"), this);
    imageLabel->setBuddy(m_image);
    imageRow->addWidget(imageLabel);
    imageRow->addWidget(m_image, 1);
    layout->addLayout(imageRow);
    // The hint appears only when no user images were loaded.
    if (images.empty()) {
        layout->addWidget(
            new QLabel(QStringLiteral("Keine Benutzerbilder vorhanden (./UserImages.bmp)."), this));
    }
    layout->addWidget(m_status);
    layout->addWidget(box);

    // Close only hides the dialog; it isn't destroyed here.
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(m_categories, &QListWidget::currentRowChanged, this, &CustomizeDialog::FillCommands);
    connect(m_commands, &QListWidget::currentItemChanged, this, [this, description] {
        QListWidgetItem* item = m_commands->currentItem();
        QAction* action = item ? m_frame->commandAction(item->data(kIdRole).toInt()) : nullptr;
        // The description is the command action's status tip, or empty when the frame has no
        // action for that id.
        description->setText(action ? action->statusTip() : QString());
    });
    connect(add, &QPushButton::clicked, this, &CustomizeDialog::addCommand);
    connect(m_bars, &QListWidget::currentRowChanged, this, [this] {
        // Refresh clears and refills this list, which fires currentRowChanged; skipping avoids
        // filling the name and buttons from a half-built list. Refresh's closing selectBar call
        // fires it again with the flag off.
        if (m_refreshing) {
            return;
        }
        const ToolBarDef* bar = m_frame->toolBarSet().find(selectedBar());
        m_name->setText(bar ? bar->name : QString());
        // Only user bars can be renamed or deleted, matching the NotUserBar message.
        m_rename->setEnabled(bar && bar->user);
        m_delete->setEnabled(bar && bar->user);
        FillButtons();
    });
    connect(m_bars, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Setting check states during Refresh fires itemChanged too; without this guard the
        // rebuild would show or hide bars.
        if (m_refreshing) {
            return;
        }
        if (QToolBar* bar = m_frame->toolBar(item->data(kIdRole).toInt())) {
            // Visibility is set on the QToolBar directly, not through ChangeToolBars.
            bar->setVisible(item->checkState() == Qt::Checked);
        }
    });
    connect(m_new, &QPushButton::clicked, this, &CustomizeDialog::createBar);
    connect(m_rename, &QPushButton::clicked, this, &CustomizeDialog::renameBar);
    connect(m_delete, &QPushButton::clicked, this, &CustomizeDialog::deleteBar);
    connect(reset, &QPushButton::clicked, this, &CustomizeDialog::resetBar);
    connect(remove, &QPushButton::clicked, this, &CustomizeDialog::removeButton);
    connect(up, &QPushButton::clicked, this, [this] { moveButton(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveButton(1); });
    connect(separator, &QPushButton::clicked, this, &CustomizeDialog::insertSeparator);
    connect(image, &QPushButton::clicked, this, &CustomizeDialog::setButtonImage);
    connect(m_frame, &CMainFrame::toolBarsChanged, this, &CustomizeDialog::Refresh);

    // Selects "Alle Befehle"; the currentRowChanged connection above then fills the command list.
    m_categories->setCurrentRow(0);
    Refresh();
    if (m_bars->count() > 0) {
        m_bars->setCurrentRow(0);
    }
}

// Row 0, or −1 when nothing is selected, lists every command; a row past the popups leaves the
// list empty.
void CustomizeDialog::FillCommands() {
    m_commands->clear();
    std::vector<const MenuEntry*> entries;
    int row = m_categories->currentRow();
    if (row <= 0) {
        Collect(MainMenu(), entries);
    } else if (row - 1 < static_cast<int>(MainMenu().size())) {
        Collect(MainMenu()[row - 1].children, entries);
    }
    std::set<int> shown;
    for (const MenuEntry* entry : entries) {
        // A command listed twice in the menus shows once, with the first entry's text.
        if (!shown.insert(entry->id).second) {
            continue;
        }
        QAction* action = m_frame->commandAction(entry->id);
        auto* item = new QListWidgetItem(action ? action->icon() : QIcon(),
                                         PlainCommandText(entry->text), m_commands);
        item->setData(kIdRole, entry->id);
    }
}

void CustomizeDialog::Refresh() {
    // The bar id and button row are read before clear() resets the selection.
    int keep = selectedBar();
    int keepButton = m_buttons->currentRow();
    m_refreshing = true;
    m_bars->clear();
    for (const ToolBarDef& barDef : m_frame->toolBarSet().bars()) {
        auto* item = new QListWidgetItem(barDef.name, m_bars);
        item->setData(kIdRole, barDef.id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        QToolBar* bar = m_frame->toolBar(barDef.id);
        // isHidden, not isVisible, so a bar counts as shown even while the frame itself is not yet
        // visible.
        item->setCheckState(bar && !bar->isHidden() ? Qt::Checked : Qt::Unchecked);
    }
    // "Neu" is disabled once there are kMaxUserToolBars (10) user bars.
    m_new->setEnabled(m_frame->toolBarSet().userBarCount() < cmd::kMaxUserToolBars);
    m_refreshing = false;
    // Falls back to the first bar when the kept one is gone, for example after deleting it. After
    // clear() the current row is −1, so this always fires currentRowChanged and refills the
    // buttons.
    selectBar(keep);
    // The button row is restored only if it still exists on the refilled list.
    if (keepButton >= 0 && keepButton < m_buttons->count()) {
        m_buttons->setCurrentRow(keepButton);
    }
}

void CustomizeDialog::FillButtons() {
    m_buttons->clear();
    const ToolBarDef* bar = m_frame->toolBarSet().find(selectedBar());
    if (!bar) {
        return;
    }
    // Row i is bar->buttons[i], separators included; removeButton, moveButton, insertSeparator and
    // setButtonImage pass list rows to ToolBarSet as button indices.
    for (const ToolButtonDef& button : bar->buttons) {
        if (button.command == cmd::ID_SEPARATOR) {
            m_buttons->addItem(QStringLiteral("— Trennstrich —"));
            continue;
        }
        QAction* action = m_frame->commandAction(button.command);
        QString name = action ? action->iconText() : QString();
        if (name.isEmpty()) {
            // A command with no action or no icon text is listed by number, as "Befehl 57600".
            name = QStringLiteral("Befehl %1").arg(button.command);
        }
        m_buttons->addItem(new QListWidgetItem(action ? action->icon() : QIcon(), name));
    }
}

int CustomizeDialog::selectedBar() const {
    QListWidgetItem* item = m_bars->currentItem();
    // 0 stands for no selected bar.
    return item ? item->data(kIdRole).toInt() : 0;
}

void CustomizeDialog::selectBar(int id) {
    for (int row = 0; row < m_bars->count(); ++row) {
        if (m_bars->item(row)->data(kIdRole).toInt() == id) {
            m_bars->setCurrentRow(row);
            return;
        }
    }
    // No match selects the first bar, or nothing when the list is empty.
    m_bars->setCurrentRow(m_bars->count() > 0 ? 0 : -1);
}

void CustomizeDialog::selectCommand(int id) {
    // Switches to "Alle Befehle" first so any menu command is in the list; an id not there leaves
    // the current command as it was.
    m_categories->setCurrentRow(0);
    for (int row = 0; row < m_commands->count(); ++row) {
        if (m_commands->item(row)->data(kIdRole).toInt() == id) {
            m_commands->setCurrentRow(row);
            return;
        }
    }
}

void CustomizeDialog::selectImage(int image) {
    // An image value not in the choice leaves the current choice unchanged.
    int index = m_image->findData(image);
    if (index >= 0) {
        m_image->setCurrentIndex(index);
    }
}

ToolBarResult CustomizeDialog::Report(ToolBarResult result) {
    m_status->setText(ToolBarResultText(result));
    return result;
}

ToolBarResult CustomizeDialog::createBar() {
    int id = 0;
    // The new bar's id comes back through the pointer and is selected only on success; the name
    // field's text is passed as it stands.
    ToolBarResult result = m_frame->CreateUserToolBar(m_name->text(), &id);
    if (result == ToolBarResult::Ok) {
        selectBar(id);
    }
    return Report(result);
}

ToolBarResult CustomizeDialog::renameBar() {
    // The selection is read before the change, since a Refresh on toolBarsChanged may rebuild the
    // lists.
    int id = selectedBar();
    QString name = m_name->text();
    return Report(m_frame->ChangeToolBars([&](ToolBarSet& set) { return set.rename(id, name); }));
}

ToolBarResult CustomizeDialog::deleteBar() {
    int id = selectedBar();
    return Report(m_frame->ChangeToolBars([&](ToolBarSet& set) { return set.remove(id); }));
}

ToolBarResult CustomizeDialog::resetBar() {
    int id = selectedBar();
    return Report(m_frame->ChangeToolBars([&](ToolBarSet& set) { return set.reset(id); }));
}

ToolBarResult CustomizeDialog::addCommand() {
    int id = selectedBar();
    QListWidgetItem* item = m_commands->currentItem();
    // With no command selected, nothing is sent to the frame.
    if (!item) {
        return Report(ToolBarResult::UnknownCommand);
    }
    // The new button uses the image currently chosen in the shared image choice.
    ToolButtonDef button{item->data(kIdRole).toInt(), m_image->currentData().toInt()};
    return Report(
        m_frame->ChangeToolBars([&](ToolBarSet& set) { return set.addButton(id, button); }));
}

ToolBarResult CustomizeDialog::removeButton() {
    int id = selectedBar();
    int index = m_buttons->currentRow();
    return Report(
        m_frame->ChangeToolBars([&](ToolBarSet& set) { return set.removeButton(id, index); }));
}

ToolBarResult CustomizeDialog::moveButton(int delta) {
    int id = selectedBar();
    int index = m_buttons->currentRow();
    ToolBarResult result =
        m_frame->ChangeToolBars([&](ToolBarSet& set) { return set.moveButton(id, index, delta); });
    if (result == ToolBarResult::Ok) {
        // Keeps the moved button selected: row 2 with delta −1 becomes row 1.
        m_buttons->setCurrentRow(index + delta);
    }
    return Report(result);
}

ToolBarResult CustomizeDialog::insertSeparator() {
    int id = selectedBar();
    // Inserts after the selected button; with none selected the row is −1, so the separator goes
    // to position 0.
    int position = m_buttons->currentRow() + 1;
    return Report(m_frame->ChangeToolBars([&](ToolBarSet& set) {
        return set.addButton(id, {cmd::ID_SEPARATOR, kStandardImage}, position);
    }));
}

ToolBarResult CustomizeDialog::setButtonImage() {
    int id = selectedBar();
    int index = m_buttons->currentRow();
    // The chosen image replaces the selected button's image; a button row of −1 is passed through
    // as it is.
    int image = m_image->currentData().toInt();
    return Report(m_frame->ChangeToolBars(
        [&](ToolBarSet& set) { return set.setButtonImage(id, index, image); }));
}
