#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <string>
#include <vector>

#include "app/panes.h"
#include "document/mailingextras.h"

// One open mailing. While the document is open its persistent values live in the panes;
// the document itself keeps the run flags, the field-name list used for splitting records,
// its path and its modified flag, and moves values between the panes and the file.
class CQuilleryDoc : public QObject {
    Q_OBJECT
public:
    explicit CQuilleryDoc(QObject* parent = nullptr);
    ~CQuilleryDoc() override;

    // Run flags: the send worker polls m_bSending; Abort send clears it.
    std::atomic<int> m_bSending{0};
    std::atomic<int> m_bIdle{1};
    // Non-empty entries of the data-field list, in list order (rebuilt by the data-fields pane).
    std::vector<std::string> m_fieldNames;
    // The file's extension-block values (Cc, Bcc, Reply-To, ...): read on open, written on save,
    // handed to each run.
    CMailingExtras m_extras;

    void SetPanes(const CPaneSet& panes);
    const CPaneSet& Panes() const { return m_panes; }

    void SetModifiedFlag(bool modified = true);
    bool IsModified() const { return m_bModified; }

    // Full path of the file, empty for a document never saved.
    QString PathName() const { return m_pathName; }
    void SetPathName(const QString& path);
    // "Message1" for a new document, else the file name.
    QString Title() const { return m_title; }
    void SetTitle(const QString& title);

    // Copies the panes' values into a core document and writes it to `path` atomically
    // (message pane, destinations pane, data-fields pane, in that order). Returns false
    // when writing fails: the file on disk is then unchanged, `*error` (when given) says
    // why, and the path and modified flag stay as they were. On success the document takes
    // `path` and becomes unmodified. Requires SetPanes.
    [[nodiscard]] bool SaveFile(const QString& path, QString* error = nullptr);

    // Reads the file at `path` and puts its values into the panes (message pane, data-fields
    // pane, then records and field names). Returns false when the file cannot be read
    // (`*error` gives the system's reason) or is not a document ("Unexpected file format.");
    // the panes are then untouched. On success the document takes `path` and is unmodified.
    [[nodiscard]] bool LoadFile(const QString& path, QString* error = nullptr);

signals:
    void modifiedChanged(bool modified);
    void titleChanged(const QString& title);
    // m_extras was replaced by a file's values.
    void extrasLoaded();

private:
    CPaneSet m_panes;
    bool m_bModified = false;
    QString m_pathName;
    QString m_title;
};
