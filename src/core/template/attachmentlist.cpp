#include "template/attachmentlist.h"

#include <utility>

#include "text/utf8.h"

void CAttachmentList::Add(std::string description, std::string path)
{
    // The cut counts characters, so it never splits one and an ISO-8859-1 description is cut
    // where it always was.
    std::size_t end = 0;
    for (std::size_t count = 0; count < kMaxDescriptionLength && end < description.size(); ++count)
        (void)DecodeCharacter(description, end);
    description.resize(end);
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
