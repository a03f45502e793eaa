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

void CTemplateExpander::SetTemplate(const std::string& templateText, int width, const FieldMap& fields,
                                    FieldKeys keys)
{
    m_strTemplate = templateText;
    m_pUsedTemplate = nullptr;
    m_nWidth = width;
    m_pFields = &fields;
    m_keys = keys;
    m_plan.reset();
    m_strResult.clear();
}

void CTemplateExpander::UseTemplate(const std::string& templateText, int width, const FieldMap& fields,
                                    FieldKeys keys)
{
    m_strTemplate = std::string();
    m_pUsedTemplate = &templateText;
    m_nWidth = width;
    m_pFields = &fields;
    m_keys = keys;
    m_plan.reset();
    m_strResult.clear();
}

void CTemplateExpander::Scan(std::string& output)
{
    if (m_plan && m_plan->replayable) {
        ReplayScan(*m_plan, Template(), output, m_escape);
        return;
    }
    ScanPlan* record = nullptr;
    if (m_keys == FieldKeys::Fixed && !m_plan)
        record = &m_plan.emplace();
    ScanTags(Template(), m_pFields, *m_pFiles, m_attachments, output, m_escape, record);
}

void CTemplateExpander::ClearResult()
{
    m_strResult.clear();
}

void CTemplateExpander::Expand()
{
    m_attachments.Clear();
    m_strScanned.clear();
    Scan(m_strScanned);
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
    Scan(result);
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
