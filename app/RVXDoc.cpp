/*
 * Handles a document that holds no content. Opening only checks that the file can be opened and is
 * not a folder, and saving creates or truncates the file. Failures become DocumentError values,
 * and DocumentErrorText turns them into German messages. OnFileSave and OnFileSaveAs tie saving to
 * the injected dialog and prompter.
 */
#include "app/RVXDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/ShellServices.h"
#include "monitor/Prompts.h"

namespace {

// Any errno not listed here, for example EMFILE, becomes Other.
DocumentError FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return DocumentError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return DocumentError::AccessDenied;
        case EISDIR:
            return DocumentError::NotAFile;
        default:
            return DocumentError::Other;
    }
}

}  // namespace

// None gives an empty string. Other falls through to the generic "could not be opened" text.
std::string DocumentErrorText(DocumentError error, const std::string& path) {
    switch (error) {
        case DocumentError::None:
            return std::string();
        case DocumentError::NotFound:
            return "Die Datei \"" + path + "\" wurde nicht gefunden.";
        case DocumentError::AccessDenied:
            return "Der Zugriff auf \"" + path + "\" wurde verweigert.";
        case DocumentError::NotAFile:
            return "\"" + path + "\" ist keine Datei und kann nicht geöffnet werden.";
        case DocumentError::WriteFailed:
            return "Beim Speichern von \"" + path + "\" ist ein Fehler aufgetreten.";
        case DocumentError::Other:
            break;
    }
    return "Die Datei \"" + path + "\" konnte nicht geöffnet werden.";
}

CRVXDoc::CRVXDoc(FileDialogs& dialogs, Prompter& prompter, QWidget* dialogParent)
    : m_dialogs(dialogs), m_prompter(prompter), m_dialogParent(dialogParent) {}

bool CRVXDoc::OnNewDocument() {
    m_pathName.clear();
    return true;
}

// "/home/u/a.rvx" gives "a.rvx"; a path without a slash is returned whole.
std::string CRVXDoc::title() const {
    if (m_pathName.empty()) {
        return "RVX";
    }
    std::size_t slash = m_pathName.rfind('/');
    return slash == std::string::npos ? m_pathName : m_pathName.substr(slash + 1);
}

DocumentError CRVXDoc::OnOpenDocument(const std::string& path) {
    // Opening read-only checks both existence and read permission without reading anything.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return FromErrno(errno);
    }
    struct stat status {};
    // On Linux a folder can be opened read-only, so fstat is what catches it; a failing fstat also
    // gives NotAFile.
    bool isFile = fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode);
    close(fd);
    if (!isFile) {
        return DocumentError::NotAFile;
    }
    // Nothing is read: the document holds no data.
    m_pathName = path;
    return DocumentError::None;
}

DocumentError CRVXDoc::OnSaveDocument(const std::string& path) {
    // An existing file is cut to zero bytes; the 0666 mode is narrowed by the umask.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Every open failure is reported as WriteFailed, whatever errno says.
        return DocumentError::WriteFailed;
    }
    if (close(fd) != 0) {
        return DocumentError::WriteFailed;
    }
    // The path is adopted only after a successful save.
    m_pathName = path;
    return DocumentError::None;
}

void CRVXDoc::OnFileSave() {
    // An empty path means a new document, which has no file to save to yet.
    if (m_pathName.empty()) {
        OnFileSaveAs();
        return;
    }
    DoSave(m_pathName);
}

void CRVXDoc::OnFileSaveAs() {
    // Proposes the current title, so a new document proposes "RVX".
    std::optional<std::string> name = m_dialogs.saveFileName(m_dialogParent, title());
    if (name) {
        DoSave(*name);
    }
}

void CRVXDoc::DoSave(const std::string& path) {
    DocumentError error = OnSaveDocument(path);
    // After a failure, m_pathName keeps its old value.
    if (error != DocumentError::None) {
        // The platform reports a failed write itself; the command ends there.
        m_prompter.warning(DocumentErrorText(error, path));
    }
}
