#pragma once

#include <QDialog>

#include "frame/ToolBarSet.h"

class CMainFrame;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// The tool-bar customisation dialog (command 126). It stands in for the platform's own sheet,
// so it speaks German. Modeless: every change goes to the frame at once.
class CustomizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CustomizeDialog(CMainFrame* frame);

    // The actions behind the dialog's buttons; each shows its result in statusLabel().
    ToolBarResult createBar();     // "Neu": named after the name field
    ToolBarResult renameBar();     // "Umbenennen": the selected bar gets the name field's text
    ToolBarResult deleteBar();     // "Löschen"
    ToolBarResult resetBar();      // "Zurücksetzen"
    ToolBarResult addCommand();    // the selected command onto the chosen bar
    ToolBarResult removeButton();  // the selected button off the selected bar
    ToolBarResult moveButton(int delta);
    ToolBarResult insertSeparator();
    ToolBarResult setButtonImage();  // the chosen image on the selected button

    int selectedBar() const;
    void selectBar(int id);
    void selectCommand(int id);
    void selectImage(int image);

    QListWidget* barList() const { return m_bars; }
    QLineEdit* nameEdit() const { return m_name; }
    QListWidget* commandList() const { return m_commands; }
    QComboBox* imageChoice() const { return m_image; }
    QListWidget* buttonList() const { return m_buttons; }
    QLabel* statusLabel() const { return m_status; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    void Refresh();
    void FillCommands();
    void FillButtons();
    ToolBarResult Report(ToolBarResult result);

    CMainFrame* m_frame;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_categories = nullptr;
    QListWidget* m_commands = nullptr;
    QComboBox* m_image = nullptr;
    QListWidget* m_bars = nullptr;
    QLineEdit* m_name = nullptr;
    QListWidget* m_buttons = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_status = nullptr;
    bool m_refreshing = false;
};

// The dialog's words for a result; empty for success.
QString ToolBarResultText(ToolBarResult result);
