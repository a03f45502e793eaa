#include "template/attachmentlist.h"

#include <utility>

void CAttachmentList::Add(std::string description, std::string path)
{
    // The cut counts bytes: texts are single-byte code-page text.
    if (description.size() > kMaxDescriptionLength)
        description.resize(kMaxDescriptionLength);
    m_entries.push_back(CAttachment{std::move(description), std::move(path)});
}

void CAttachmentList::AddMissing(std::string path)
{
    m_missing.push_back(std::move(path));
}

void CAttachmentList::Clear()
{
    m_entries.clear();
    m_missing.clear();
}
