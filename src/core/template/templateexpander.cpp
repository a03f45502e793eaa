#include "template/templateexpander.h"

#include "template/diskfilesource.h"
#include "template/lineformatter.h"
#include "template/tagscanner.h"

CTemplateExpander::CTemplateExpander()
    : m_pFiles(&CDiskFileSource::Default())
{
}

CTemplateExpander::CTemplateExpander(CTemplateFileSource& files)
    : m_pFiles(&files)
{
}

void CTemplateExpander::SetTemplate(const std::string& templateText, int width, const FieldMap& fields)
{
    m_strTemplate = templateText;
    m_nWidth = width;
    m_pFields = &fields;
    m_strResult.clear();
}

void CTemplateExpander::ClearResult()
{
    m_strResult.clear();
}

void CTemplateExpander::Expand()
{
    m_attachments.Clear();
    m_strScanned.clear();
    ScanTags(m_strTemplate, m_pFields, *m_pFiles, m_attachments, m_strScanned);
    m_strResult.clear();
    FormatLines(m_strScanned, m_nWidth, m_strResult);
}

std::string CTemplateExpander::GetResult() const
{
    return m_strResult;
}

const CAttachmentList& CTemplateExpander::GetAttachments() const
{
    return m_attachments;
}
