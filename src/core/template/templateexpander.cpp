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
    m_pUsedTemplate = nullptr;
    m_nWidth = width;
    m_pFields = &fields;
    m_strResult.clear();
}

void CTemplateExpander::UseTemplate(const std::string& templateText, int width, const FieldMap& fields)
{
    m_strTemplate = std::string();
    m_pUsedTemplate = &templateText;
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
    ScanTags(Template(), m_pFields, *m_pFiles, m_attachments, m_strScanned, m_escape);
    m_strResult.clear();
    FormatLines(m_strScanned, m_nWidth, m_strResult);
}

void CTemplateExpander::ExpandInto(std::string& result)
{
    m_attachments.Clear();
    m_strResult.clear();
    result.clear();
    // Most of a body is plain text that passes through: room for that much spares the copies of
    // a string grown step by step, each of which a large body would pay in full.
    result.reserve(Template().size());
    ScanTags(Template(), m_pFields, *m_pFiles, m_attachments, result, m_escape);
    if (FormatLinesLeavesUnchanged(result, m_nWidth))
        return;
    m_strScanned.clear();
    m_strScanned.swap(result);
    FormatLines(m_strScanned, m_nWidth, result);
}

std::string CTemplateExpander::GetResult() const
{
    return m_strResult;
}

const CAttachmentList& CTemplateExpander::GetAttachments() const
{
    return m_attachments;
}
