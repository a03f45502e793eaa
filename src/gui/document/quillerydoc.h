#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <string>
#include <vector>

#include "app/panes.h"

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

signals:
    void modifiedChanged(bool modified);
    void titleChanged(const QString& title);

private:
    CPaneSet m_panes;
    bool m_bModified = false;
    QString m_pathName;
    QString m_title;
};
