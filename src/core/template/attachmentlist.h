#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One file to travel with a mail, as named by an attachment tag.
struct CAttachment {
    std::string description; // at most CAttachmentList::kMaxDescriptionLength bytes
    std::string path;        // as written in the tag
};

// The ordered attachments collected by one expansion. Entries keep the order in which they
// were added; the same path may appear more than once.
class CAttachmentList {
public:
    static constexpr std::size_t kMaxDescriptionLength = 72;

    // Appends an entry. A description longer than kMaxDescriptionLength characters is cut to its
    // first kMaxDescriptionLength characters; the path is kept as given.
    void Add(std::string description, std::string path);
    // Records a file that a field-form attachment tag named but that cannot be opened: such a
    // mail must not go out without it (see GetMissing).
    void AddMissing(std::string path);
    // Empties the entries and the missing files.
    void Clear();

    [[nodiscard]] bool IsEmpty() const { return m_entries.empty(); }
    [[nodiscard]] std::size_t GetCount() const { return m_entries.size(); }
    // `index` must be below GetCount().
    [[nodiscard]] const CAttachment& operator[](std::size_t index) const { return m_entries[index]; }
    [[nodiscard]] const std::vector<CAttachment>& GetEntries() const { return m_entries; }
    [[nodiscard]] std::vector<CAttachment>::const_iterator begin() const { return m_entries.begin(); }
    [[nodiscard]] std::vector<CAttachment>::const_iterator end() const { return m_entries.end(); }

    // The files of field-form tags that could not be opened, in tag order.
    [[nodiscard]] const std::vector<std::string>& GetMissing() const { return m_missing; }

private:
    std::vector<CAttachment> m_entries;
    std::vector<std::string> m_missing;
};
