#pragma once

#include <string>

class FileDialogs;
class Prompter;
class QWidget;

enum class DocumentError { None, NotFound, AccessDenied, NotAFile, WriteFailed, Other };

// The platform's words for a document file that could not be opened or saved.
std::string DocumentErrorText(DocumentError error, const std::string& path);

// The document: it holds no data. Opening a file reads nothing from it; saving writes an
// empty file. Its name is "RVX" until it has a file of its own.
class CRVXDoc {
public:
    CRVXDoc(FileDialogs& dialogs, Prompter& prompter, QWidget* dialogParent = nullptr);

    bool OnNewDocument();
    DocumentError OnOpenDocument(const std::string& path);
    DocumentError OnSaveDocument(const std::string& path);

    // Save: the document's own file; a new document asks for a name first.
    void OnFileSave();
    // Save as: always asks. A cancelled dialog changes nothing.
    void OnFileSaveAs();

    const std::string& pathName() const { return m_pathName; }
    std::string title() const;
    void setDialogParent(QWidget* parent) { m_dialogParent = parent; }

private:
    void DoSave(const std::string& path);

    FileDialogs& m_dialogs;
    Prompter& m_prompter;
    QWidget* m_dialogParent;
    std::string m_pathName;
};
