#include "document/quillerydoc.h"

#include <QFile>
#include <QFileInfo>
#include <QUndoStack>
#include <QWidget>
#include <algorithm>

#include "document/documentdata.h"
#include "document/documentfile.h"
#include "document/documentundo.h"
#include "document/fieldlistmodel.h"
#include "document/recordlistmodel.h"
#include "run/markjournal.h"

namespace {

// Paths (and the reasons the core gives, which quote them) are in the file system's own
// encoding, not document text.
std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    // Field names are ISO-8859-1 text; Qt folds the case of every Latin-1 letter.
    return QString::fromLatin1(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromLatin1(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// Holds the document's data as a child of the document: children go after destroyed() has
// been emitted.
class CDocumentDataHolder : public QObject {
public:
    using QObject::QObject;
    CDocumentData data;
};

CDocumentData* NewDocumentData(QObject* document)
{
    return &(new CDocumentDataHolder(document))->data;
}

}  // namespace

CQuilleryDoc::CQuilleryDoc(QObject* parent)
    : QObject(parent)
    , m_pData(NewDocumentData(this))
    , m_bSending(m_pData->m_bSending)
    , m_bIdle(m_pData->m_bIdle)
    , m_fieldNames(m_pData->m_fieldNames)
    , m_pRecordModel(new CRecordListModel(&m_pData->records, this))
    , m_pFieldModel(new CFieldListModel(&m_pData->fieldNames, this))
    , m_pUndoStack(new QUndoStack(this))
{
    m_pRecordModel->SetUndoStack(m_pUndoStack);
    // A new document's separator comes from the settings when its window first shows it.
    m_pData->separator.clear();

    auto entriesChanged = [this] { OnFieldEntriesChanged(); };
    connect(m_pFieldModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // A pressed preview mark is not a change of the names.
                if (roles.size() == 1 && roles.front() == CFieldListModel::PreviewedRole)
                    return;
                OnFieldEntriesChanged();
            });
    connect(m_pFieldModel, &QAbstractItemModel::rowsInserted, this, entriesChanged);
    connect(m_pFieldModel, &QAbstractItemModel::rowsRemoved, this, entriesChanged);
    connect(m_pFieldModel, &QAbstractItemModel::modelReset, this, entriesChanged);
}

CQuilleryDoc::~CQuilleryDoc() = default;

const std::string& CQuilleryDoc::Subject() const
{
    return m_pData->subject;
}

void CQuilleryDoc::SetSubject(const std::string& subject)
{
    if (m_pData->subject == subject)
        return;
    m_pData->subject = subject;
    emit subjectChanged();
}

const std::string& CQuilleryDoc::Body() const
{
    return m_pData->body;
}

void CQuilleryDoc::SetBody(const std::string& body)
{
    if (m_pData->body == body)
        return;
    m_pData->body = body;
    emit bodyChanged();
}

const std::string& CQuilleryDoc::Separator() const
{
    return m_pData->separator;
}

void CQuilleryDoc::SetSeparator(const std::string& separator)
{
    if (m_pData->separator == separator)
        return;
    m_pData->separator = separator;
    emit separatorChanged();
}

const std::string& CQuilleryDoc::EmailFieldName() const
{
    return m_pData->emailFieldName;
}

void CQuilleryDoc::SetEmailFieldName(const std::string& name)
{
    const auto& names = m_pData->m_fieldNames;
    const bool known = std::find(names.begin(), names.end(), name) != names.end();
    const std::string chosen = known ? name : std::string(kNoEmailField);
    if (m_pData->emailFieldName == chosen)
        return;
    m_pData->emailFieldName = chosen;
    emit emailFieldNameChanged();
}

void CQuilleryDoc::ChooseEmailField(const std::string& name)
{
    if (EqualIgnoringCase(name, kNoEmailField)) {
        SetEmailFieldName(kNoEmailField);
        return;
    }
    for (const std::string& field : m_pData->m_fieldNames) {
        if (EqualIgnoringCase(field, name)) {
            SetEmailFieldName(field);
            return;
        }
    }
}

const std::vector<std::string>& CQuilleryDoc::FieldNames() const
{
    return m_pData->fieldNames;
}

void CQuilleryDoc::SetFieldNames(const std::vector<std::string>& names)
{
    m_pFieldModel->SetNames(names.empty() ? std::vector<std::string>{std::string()} : names);
}

void CQuilleryDoc::OnFieldEntriesChanged()
{
    m_pData->RebuildFieldNames();
    // The e-mail field goes with its entry.
    SetEmailFieldName(m_pData->emailFieldName);
    emit fieldNamesChanged();
}

void CQuilleryDoc::SetCurrentFieldRow(int row)
{
    if (row == m_nCurrentFieldRow)
        return;
    m_nCurrentFieldRow = row;
    emit currentFieldChanged(row);
}

const CRecordList& CQuilleryDoc::Records() const
{
    return m_pRecordModel->List();
}

void CQuilleryDoc::CommitRecordEdit()
{
    emit recordEditCommitRequested();
}

void CQuilleryDoc::CommitFieldEdit()
{
    emit fieldEditCommitRequested();
}

void CQuilleryDoc::Undo()
{
    if (!m_pUndoStack->canUndo())
        return;
    m_pUndoStack->undo();
    SetModifiedFlag();
}

void CQuilleryDoc::Redo()
{
    if (!m_pUndoStack->canRedo())
        return;
    m_pUndoStack->redo();
    SetModifiedFlag();
}

void CQuilleryDoc::ClearUndo()
{
    m_pUndoStack->clear();
}

void CQuilleryDoc::EditMessage(const std::string& subject, const std::string& body, const QString& stepName)
{
    if (subject != m_pData->subject || body != m_pData->body) {
        auto* step = new CMessageEditCommand(this, m_pData->subject, m_pData->body, subject, body, stepName);
        SetSubject(subject);
        SetBody(body);
        m_pUndoStack->push(step);
    }
    SetModifiedFlag();
}

void CQuilleryDoc::SetModifiedFlag(bool modified)
{
    if (m_bModified == modified)
        return;
    m_bModified = modified;
    emit modifiedChanged(modified);
}

void CQuilleryDoc::SetPathName(const QString& path)
{
    m_pathName = path;
    SetTitle(QFileInfo(path).fileName());
}

void CQuilleryDoc::SetTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(title);
}

void CQuilleryDoc::SetWindow(QWidget* window)
{
    m_pWindow = window;
}

const CMailingExtras& CQuilleryDoc::Extras() const
{
    return m_pData->extras;
}

void CQuilleryDoc::SetExtras(const CMailingExtras& extras)
{
    if (m_pData->extras == extras)
        return;
    m_pData->extras = extras;
    emit extrasChanged();
}

bool CQuilleryDoc::SaveFile(const QString& path, QString* error)
{
    std::string reason;
    if (!SaveDocumentFile(NativePath(path), *m_pData, &reason)) {
        if (error)
            *error = QFile::decodeName(reason.c_str());
        return false;
    }
    // The file now holds the records as the user has them; marks a finished mailing run kept
    // beside it are in there or were undone on purpose (a run still writing keeps its journal).
    (void)RemoveMarkJournal(NativePath(path));
    m_fileStamp = StampFile(NativePath(path));
    SetPathName(path);
    SetModifiedFlag(false);
    return true;
}

bool CQuilleryDoc::FileChangedOnDisk() const
{
    if (m_pathName.isEmpty() || !m_fileStamp)
        return false;
    const std::optional<FileStamp> now = StampFile(NativePath(m_pathName));
    return now && *now != *m_fileStamp;
}

bool CQuilleryDoc::LoadFile(const QString& path, QString* error)
{
    CDocumentData data;
    std::string reason;
    // Taken before the read: a file replaced meanwhile then shows as changed, never the reverse.
    std::optional<FileStamp> stamp = StampFile(NativePath(path));
    if (!LoadDocumentFile(NativePath(path), data, &reason)) {
        if (error)
            *error = QFile::decodeName(reason.c_str());
        return false;
    }
    // Marks a mailing run kept beside the file without saving them into it (it was killed, or
    // its document was changed) are folded in, so no delivered record is sent again. A journal
    // that cannot be folded stays for the next open; the document opens all the same.
    if (FoldMarkJournal(NativePath(path), data) == JournalStatus::Applied)
        stamp = StampFile(NativePath(path));  // the fold saved the file
    m_fileStamp = stamp;

    SetSubject(data.subject);
    SetBody(data.body);
    SetSeparator(data.separator);
    SetFieldNames(data.fieldNames);
    // After the fields, so a name without its field reads as "(none)".
    SetEmailFieldName(data.emailFieldName);
    m_pRecordModel->SetRecords(data.records.LoadedRecords().empty() ? data.records.Records()
                                                                    : data.records.ReleaseLoadedRecords());
    SetExtras(data.extras);
    m_pUndoStack->clear();
    SetPathName(path);
    SetModifiedFlag(false);
    return true;
}
