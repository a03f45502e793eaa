#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "recordfiles/csvimport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

// The Import CSV dialog: a grid of the file's first rows under the choices of separator,
// encoding, header row, e-mail column and line breaks. Every change reads the file again and
// tries the import on a copy of the document's values, so the text under the grid says what OK
// will do (or why it cannot; OK is disabled then).
class CCsvImportDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewRows = 20;

    // `separator`, `fieldEntries` and `records` are the document's (copied for the trial);
    // `append` hides the e-mail column choice, which an append leaves alone.
    CCsvImportDlg(std::string bytes, const QString& fileName, bool append, const std::string& separator,
                  const std::vector<std::string>& fieldEntries, const std::vector<CRecord>& records,
                  QWidget* parent = nullptr);

    // The choices made; valid after OK.
    CsvImportOptions Options() const;
    // The file read with the chosen separator and encoding.
    const CsvFile& File() const { return m_file; }
    // What the trial of the current choices said: the report lines, or the refusal.
    QString Outcome() const;

private:
    void Reread();
    void Retry();
    void FillPreview();
    void FillEmailChoices();

    std::string m_bytes;
    bool m_bAppend;
    std::string m_separator;
    std::vector<std::string> m_fieldEntries;
    std::vector<CRecord> m_records;
    CsvFile m_file;
    bool m_bReadable = false;

    QComboBox* m_pSeparator;
    QComboBox* m_pEncoding;
    QCheckBox* m_pHeader;
    QComboBox* m_pEmailField;
    QComboBox* m_pNewlines;
    QTableWidget* m_pPreview;
    QLabel* m_pOutcome;
    QPushButton* m_pOk = nullptr;
};
