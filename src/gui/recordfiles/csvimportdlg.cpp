/*
 * Shows how a CSV file will be read and what importing it would do, before the document is
 * touched. A change of separator, encoding or header row runs Reread, which parses the kept bytes,
 * refills the grid and the e-mail choices and ends in Retry. A change of the e-mail column or the
 * line-break choice runs Retry alone, which tries the import on throw-away copies and sets the
 * outcome text and the OK button. After OK the caller takes the parsed file and the options from
 * here and does the real import.
 */
#include "recordfiles/csvimportdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/dialogbuttons.h"
#include "common/latin1.h"

namespace {

// The item data of the separator and encoding choices: 0 and Detect mean "detect".
const std::pair<const char*, char> kSeparatorChoices[] = {
    {"Detect", 0}, {", (comma)", ','}, {"; (semicolon)", ';'}, {"TAB", '\t'}, {"| (bar)", '|'}};
const std::pair<const char*, CsvEncoding> kEncodingChoices[] = {{"Detect", CsvEncoding::Detect},
                                                                 {"UTF-8", CsvEncoding::Utf8},
                                                                 {"Windows-1252", CsvEncoding::Windows1252},
                                                                 {"ISO-8859-1", CsvEncoding::Latin1}};
// The first e-mail entry. While it is current, Options leaves emailField at its default.
const QString kAutomaticEmail = QStringLiteral("Automatic");

}  // namespace

CCsvImportDlg::CCsvImportDlg(std::string bytes, const QString& fileName, bool append, const std::string& separator,
                             const std::vector<std::string>& fieldEntries, const std::vector<CRecord>& records,
                             QWidget* parent)
    : QDialog(parent)
    , m_bytes(std::move(bytes))
    , m_bAppend(append)
    , m_separator(separator)
    , m_fieldEntries(fieldEntries)
    , m_records(records)
    , m_pSeparator(new QComboBox(this))
    , m_pEncoding(new QComboBox(this))
    , m_pHeader(new QCheckBox(QStringLiteral("First row holds the field names"), this))
    , m_pEmailField(new QComboBox(this))
    , m_pNewlines(new QComboBox(this))
    , m_pPreview(new QTableWidget(this))
    , m_pOutcome(new QLabel(this))
{
    setWindowTitle((append ? QStringLiteral("Append CSV - ") : QStringLiteral("Import CSV - ")) + fileName);
    m_pSeparator->setObjectName(QStringLiteral("separator"));
    m_pEncoding->setObjectName(QStringLiteral("encoding"));
    m_pHeader->setObjectName(QStringLiteral("header"));
    m_pEmailField->setObjectName(QStringLiteral("emailField"));
    m_pNewlines->setObjectName(QStringLiteral("newlines"));
    m_pPreview->setObjectName(QStringLiteral("preview"));
    m_pOutcome->setObjectName(QStringLiteral("outcome"));

    for (const auto& [text, value] : kSeparatorChoices)
        m_pSeparator->addItem(QString::fromLatin1(text), QVariant(static_cast<int>(value)));
    for (const auto& [text, value] : kEncodingChoices)
        m_pEncoding->addItem(QString::fromLatin1(text), QVariant(static_cast<int>(value)));
    m_pHeader->setChecked(true);
    m_pNewlines->addItem(QStringLiteral("Replace each with a blank"));
    m_pNewlines->addItem(QStringLiteral("Refuse the import"));
    m_pPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pPreview->verticalHeader()->setVisible(false);
    m_pOutcome->setWordWrap(true);
    m_pOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Separator"), m_pSeparator);
    form->addRow(QStringLiteral("Encoding"), m_pEncoding);
    form->addRow(QString(), m_pHeader);
    form->addRow(QStringLiteral("E-mail column"), m_pEmailField);
    form->addRow(QStringLiteral("Line breaks in values"), m_pNewlines);
    // Hidden, not left out: FillEmailChoices and Options use the box in both modes. In an append
    // it stays on its first entry, "Automatic".
    if (append)
        form->setRowVisible(m_pEmailField, false);

    QDialogButtonBox* buttons = CreateOkCancelButtons(this);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_pPreview, 1);
    layout->addWidget(m_pOutcome);
    layout->addWidget(buttons);
    resize(720, 480);

    // Connected only after the boxes are filled and the header box is checked, so those steps
    // start no reading. The closing Reread does the first one, and it needs m_pOk to be set by
    // then.
    const auto reread = [this] { Reread(); };
    connect(m_pSeparator, &QComboBox::currentIndexChanged, this, reread);
    connect(m_pEncoding, &QComboBox::currentIndexChanged, this, reread);
    connect(m_pHeader, &QCheckBox::toggled, this, reread);
    connect(m_pEmailField, &QComboBox::currentIndexChanged, this, [this] { Retry(); });
    connect(m_pNewlines, &QComboBox::currentIndexChanged, this, [this] { Retry(); });
    Reread();
}

CsvImportOptions CCsvImportDlg::Options() const
{
    CsvImportOptions options;
    // What the file was read with, the detected values included.
    options.read.separator = m_file.separator;
    // The caller passes these to the real import together with File(), so both must describe the
    // same reading; the boxes may still say "Detect".
    options.read.encoding = m_file.encoding;
    options.hasHeader = m_pHeader->isChecked();
    const QString email = m_pEmailField->currentText();
    if (email != kAutomaticEmail)
        options.emailField = ToBytes(email);
    // Index 1 is "Refuse the import", the second entry added in the constructor; the two orders
    // must agree.
    options.newlines = m_pNewlines->currentIndex() == 1 ? CsvNewlines::Refuse : CsvNewlines::Blank;
    return options;
}

QString CCsvImportDlg::Outcome() const
{
    return m_pOutcome->text();
}

void CCsvImportDlg::Reread()
{
    CsvReadOptions read;
    read.separator = static_cast<char>(m_pSeparator->currentData().toInt());
    read.encoding = static_cast<CsvEncoding>(m_pEncoding->currentData().toInt());
    std::string error;
    // Works on the bytes in memory, so the file on disk is not opened again and a later change to
    // it has no effect on the dialog.
    m_bReadable = ReadCsvFile(m_bytes, read, m_file, &error) == CsvImportStatus::Ok;
    if (!m_bReadable) {
        // Nothing of an earlier successful reading may remain, neither in File() nor in the grid.
        // With m_bReadable false, Retry returns at once, so a change of the e-mail or line-break
        // choice cannot overwrite this error or enable OK again.
        m_file = CsvFile();
        m_pPreview->clear();
        m_pPreview->setRowCount(0);
        m_pPreview->setColumnCount(0);
        m_pOutcome->setText(QString::fromStdString(error));
        m_pOk->setEnabled(false);
        return;
    }
    FillPreview();
    // Has to come before Retry, which reads the chosen e-mail column through Options.
    FillEmailChoices();
    Retry();
}

void CCsvImportDlg::FillPreview()
{
    const bool header = m_pHeader->isChecked();
    std::size_t width = 0;
    // Rows may differ in length, so the widest one sets the columns. With rows of 3, 5 and 2
    // fields the grid has 5 columns; if the first is the header, the last two are labelled "Column
    // 4" and "Column 5".
    for (const CsvRow& row : m_file.rows)
        width = std::max(width, row.fields.size());
    // Stays 0 for a file without rows, even with the header box checked, so the unsigned
    // subtraction below cannot wrap. A header and 30 rows give 31 - 1 = 30, cut to 20; a header
    // alone gives 1 - 1 = 0.
    const std::size_t first = header && !m_file.rows.empty() ? 1 : 0;
    const std::size_t shown = std::min<std::size_t>(kPreviewRows, m_file.rows.size() - first);
    m_pPreview->clear();
    m_pPreview->setColumnCount(static_cast<int>(width));
    m_pPreview->setRowCount(static_cast<int>(shown));
    QStringList labels;
    for (std::size_t c = 0; c < width; ++c) {
        const bool named = header && !m_file.rows.empty() && c < m_file.rows.front().fields.size();
        labels.append(named ? QString::fromStdString(m_file.rows.front().fields[c])
                            : QStringLiteral("Column %1").arg(c + 1));
    }
    m_pPreview->setHorizontalHeaderLabels(labels);
    for (std::size_t r = 0; r < shown; ++r) {
        const CsvRow& row = m_file.rows[first + r];
        // Runs over the row's own fields, so the cells behind a short row stay without an item.
        for (std::size_t c = 0; c < row.fields.size(); ++c)
            m_pPreview->setItem(static_cast<int>(r), static_cast<int>(c),
                                new QTableWidgetItem(QString::fromStdString(row.fields[c])));
    }
}

void CCsvImportDlg::FillEmailChoices()
{
    // Remembered as text before the box is cleared, since a new separator or encoding can move a
    // column to another index. If the name is found again it stays chosen; otherwise the choice
    // falls back to "Automatic".
    const QString previous = m_pEmailField->currentText();
    // Refilled as a whole; Retry runs once afterwards.
    const QSignalBlocker blocker(m_pEmailField);
    m_pEmailField->clear();
    m_pEmailField->addItem(kAutomaticEmail);
    m_pEmailField->addItem(QString::fromLatin1(kNoEmailField));
    if (m_pHeader->isChecked() && !m_file.rows.empty()) {
        for (const std::string& name : m_file.rows.front().fields) {
            // An unnamed column could not be told apart by its text, which is how Options passes
            // the choice on.
            if (!name.empty())
                m_pEmailField->addItem(FromBytes(name));
        }
    }
    const int keep = m_pEmailField->findText(previous);
    m_pEmailField->setCurrentIndex(keep >= 0 ? keep : 0);
}

void CCsvImportDlg::Retry()
{
    if (!m_bReadable)
        return;
    // Fresh copies for each trial, because the import changes what `data` refers to. Working on
    // the members would let one trial's result leak into the next; here the changes vanish on
    // return and only the report is used.
    CRecordList records;
    records.Assign(m_records);
    std::vector<std::string> fields = m_fieldEntries;
    std::string separator = m_separator;
    std::string emailField = kNoEmailField;
    RecordData data{records, fields, separator, emailField};
    CsvImportReport report;
    std::string error;
    const CsvImportOptions options = Options();
    const CsvImportStatus status = m_bAppend ? AppendCsv(m_file, options, data, &report, &error)
                                             : ImportCsv(m_file, options, data, &report, &error);
    // Set on success as well as on refusal, so OK becomes available again once a choice removes
    // the cause.
    m_pOk->setEnabled(status == CsvImportStatus::Ok);
    if (status != CsvImportStatus::Ok) {
        m_pOutcome->setText(FromBytes(error));
        return;
    }
    QStringList lines;
    for (const std::string& line : DescribeCsvImport(report, m_bAppend))
        lines.append(FromBytes(line));
    m_pOutcome->setText(lines.join(QLatin1Char('\n')));
}
