#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "run/documentclaim.h"

class CDocumentData;
class CFieldListModel;
class CRecordList;
class CRecordListModel;
struct CMailingExtras;
class QUndoStack;

// One open mailing: the model every pane of its window shows. It holds the mailing's state
// (subject, body, separator, e-mail field, the data-field list, the records with their marks,
// the send cursor and the previewed record) in the core's document data, owns the modified
// flag, and reports each change once: a value's own signal, or for records and field entries
// the Qt item-model signals of RecordModel() and FieldModel(), which name the rows (and roles)
// that changed. Saving and loading read and write this object only.
//
// The Set* calls put a value in without marking the document modified (loading, commands that
// mark it themselves); a pane writing a user's edit marks it as well. Every change passes
// through these setters or the editing calls of the two item models (setData, insertRows,
// removeRows, SetRecords, ChangeRecords, the marks). The undo stack records the views' edits
// (the message pane's typing through EditMessage, the record model's row edits) and the record
// commands as whole steps (RecordUndoStep in documentundo.h); loading a file and a mailing run
// clear it.
// GUI thread only, except the two run flags.
class CQuilleryDoc : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNoEmailField = "(none)";

    explicit CQuilleryDoc(QObject* parent = nullptr);
    ~CQuilleryDoc() override;

private:
    // Declared first: the references below point into it. Owned by a child object, so it
    // outlives the document's destroyed() signal (a mailing run then ends on its flags).
    CDocumentData* m_pData;

public:
    // Run flags: the send worker polls m_bSending; Abort send clears it.
    std::atomic<int>& m_bSending;
    std::atomic<int>& m_bIdle;
    // The non-empty entries of the data-field list, in list order; kept in step with it.
    const std::vector<std::string>& m_fieldNames;

    // The subject and body templates as bytes (body line ends as given; the message pane
    // writes CR LF). Each setter emits its signal only when the value changes.
    const std::string& Subject() const;
    void SetSubject(const std::string& subject);
    const std::string& Body() const;
    void SetBody(const std::string& body);

    // The field separator, as typed (may be empty). Stays valid for the document's life.
    const std::string& Separator() const;
    void SetSeparator(const std::string& separator);

    // "(none)" or exactly one of the non-empty field names; when the field list changes and
    // the name is no longer among them it becomes "(none)". The reference stays valid for
    // the document's life.
    const std::string& EmailFieldName() const;
    // Takes `name` when a non-empty field has exactly that name, else "(none)".
    void SetEmailFieldName(const std::string& name);
    // Takes the first non-empty field whose name equals `name` ignoring letter case (the
    // choice a user would pick from the list); without one the field stays as it was.
    void ChooseEmailField(const std::string& name);

    // Every entry of the data-field list, empty ones included, in list order.
    const std::vector<std::string>& FieldNames() const;
    // Replaces the entries (an empty vector gives one empty entry).
    void SetFieldNames(const std::vector<std::string>& names);
    // The list's Qt model (rows are the entries, with the pressed preview mark).
    CFieldListModel* FieldModel() const { return m_pFieldModel; }

    // The Cc, Bcc and Reply-To templates and the "Send as HTML too" switch, kept in the file's
    // extension block. SetExtras emits extrasChanged only when a value changes.
    const CMailingExtras& Extras() const;
    void SetExtras(const CMailingExtras& extras);

    // The data-field entry the user has selected (-1 for none): the tag tools enable their
    // field tags by it. Emits currentFieldChanged when it changes.
    int CurrentFieldRow() const { return m_nCurrentFieldRow; }
    void SetCurrentFieldRow(int row);

    // The records with their marks, the send cursor and the previewed record.
    const CRecordList& Records() const;
    CRecordListModel* RecordModel() const { return m_pRecordModel; }

    // Asks the views to write an open in-place editor of a record (or of a field entry) into
    // the model now; commands call it before they read or rebuild the list.
    void CommitRecordEdit();
    void CommitFieldEdit();

    // The document's undo history. Undo and Redo step it and mark the document modified;
    // ClearUndo forgets it (a run's marks cannot be taken back: its mails have gone).
    QUndoStack* UndoStack() const { return m_pUndoStack; }
    void Undo();
    void Redo();
    void ClearUndo();
    // A user's edit of the message: both templates as they are to be, one undo step (the
    // pane's typing, unnamed, merged a word at a time; a named step, such as a command's,
    // merges with nothing); marks the document modified.
    void EditMessage(const std::string& subject, const std::string& body, const QString& stepName = QString());

    void SetModifiedFlag(bool modified = true);
    bool IsModified() const { return m_bModified; }

    // Full path of the file, empty for a document never saved.
    QString PathName() const { return m_pathName; }
    void SetPathName(const QString& path);
    // "Message1" for a new document, else the file name.
    QString Title() const { return m_title; }
    void SetTitle(const QString& title);

    // The window that shows the document: the parent of the dialogs and messages of commands
    // on it. Null until a window registers (and after it has gone).
    QWidget* Window() const { return m_pWindow.data(); }
    void SetWindow(QWidget* window);

    // Writes the document's values to `path` atomically. Returns false when writing fails:
    // the file on disk is then unchanged, `*error` (when given) says why, and the path and
    // modified flag stay as they were. On success the document takes `path` and becomes
    // unmodified.
    [[nodiscard]] bool SaveFile(const QString& path, QString* error = nullptr);

    // Reads the file at `path` into the document. Returns false when the file cannot be read
    // (`*error` gives the system's reason) or is not a document ("Unexpected file format.");
    // the document is then untouched. On success the document takes `path` and is unmodified.
    [[nodiscard]] bool LoadFile(const QString& path, QString* error = nullptr);

    // True when the document has a file and the file at its path is no longer the one it last
    // read or wrote: another program (a mailing run of the command line, say) replaced it, so
    // the marks shown may be out of date.
    bool FileChangedOnDisk() const;

signals:
    void modifiedChanged(bool modified);
    void titleChanged(const QString& title);
    void subjectChanged();
    void bodyChanged();
    void separatorChanged();
    void emailFieldNameChanged();
    // The data-field entries changed (after the field model's own signals); m_fieldNames and
    // the e-mail field are already brought in step.
    void fieldNamesChanged();
    void currentFieldChanged(int row);
    void recordEditCommitRequested();
    void fieldEditCommitRequested();
    // Extras() changed (SetExtras or a file was opened).
    void extrasChanged();

private:
    void OnFieldEntriesChanged();

    CRecordListModel* m_pRecordModel;
    CFieldListModel* m_pFieldModel;
    QUndoStack* m_pUndoStack;
    int m_nCurrentFieldRow = -1;
    bool m_bModified = false;
    QString m_pathName;
    QString m_title;
    QPointer<QWidget> m_pWindow;
    std::optional<FileStamp> m_fileStamp;
};
