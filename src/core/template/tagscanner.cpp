#include "template/tagscanner.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "template/attachmentlist.h"
#include "text/textfile.h"
#include "text/utf8.h"
#include "template/templatechars.h"
#include "template/templatefilesource.h"

namespace {

constexpr std::string_view kIfOpening = "<%IF";
constexpr std::string_view kFileOpening = "<%FILE";
constexpr std::string_view kFieldOpening = "<%FIELD_";
constexpr std::string_view kAttachOpening = "<%ATTACH \"";
// The per-record form: <%ATTACH FIELD Name DESCRIPTION "text" %> attaches the files that the
// record's field names, several separated by ";".
constexpr std::string_view kAttachFieldOpening = "<%ATTACH FIELD";
constexpr char kPathSeparator = ';';
constexpr std::size_t kEnd = std::string_view::npos;

// Byte strings in the order of unsigned bytes, a proper prefix first.
int CompareBytes(std::string_view left, std::string_view right)
{
    const std::size_t common = std::min(left.size(), right.size());
    const int byBytes = common == 0 ? 0 : std::memcmp(left.data(), right.data(), common);
    if (byBytes != 0)
        return byBytes;
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

bool ConditionHolds(std::string_view value, std::string_view op, std::string_view constant)
{
    const int order = CompareBytes(value, constant);
    if (op == "=")
        return order == 0;
    if (op == "!=")
        return order != 0;
    if (op == "<")
        return order < 0;
    if (op == ">")
        return order > 0;
    if (op == "<=")
        return order <= 0;
    if (op == ">=")
        return order >= 0;
    return false;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view upperWord)
{
    if (text.size() != upperWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c != static_cast<unsigned char>(upperWord[i]))
            return false;
    }
    return true;
}

// The platform the templates were first written for ignored trailing blanks of file names,
// and the tools write a blank before "%>"; tags may span lines, so every blank counts.
std::string TrimmedPath(std::string_view path)
{
    std::size_t length = path.size();
    while (length > 0 && IsTemplateBlank(static_cast<unsigned char>(path[length - 1])))
        --length;
    return std::string(path.substr(0, length));
}

// One scan. Positions may run past the end of the text (a tag cut short); every read
// goes through the helpers below, which treat such positions as matching nothing.
class CScan {
public:
    CScan(std::string_view text, const FieldMap* fields, CTemplateFileSource& files,
          CAttachmentList& attachments, std::string& output, ValueEscaper escape, ScanPlan* plan)
        : m_text(text), m_fields(fields), m_files(files), m_attachments(attachments), m_output(output),
          m_escape(escape), m_plan(plan)
    {
    }

    void Run()
    {
        const std::size_t n = m_text.size();
        std::size_t i = 0;
        while (i < n) {
            const void* found = std::memchr(m_text.data() + i, '<', n - i);
            if (found == nullptr) {
                Literal(i, n - i);
                return;
            }
            const std::size_t s = static_cast<std::size_t>(static_cast<const char*>(found) - m_text.data());
            Literal(i, s - i);
            i = ExpandTagAt(s);
        }
    }

private:
    // Returns where scanning resumes; kEnd when the scan is over.
    std::size_t ExpandTagAt(std::size_t s)
    {
        const std::string_view here = m_text.substr(s);
        if (here.starts_with(kFieldOpening))
            return ExpandField(s);
        std::size_t (CScan::*expand)(std::size_t) = nullptr;
        if (here.starts_with(kIfOpening))
            expand = &CScan::ExpandConditional;
        else if (here.starts_with(kFileOpening))
            expand = &CScan::ExpandFile;
        else if (here.starts_with(kAttachOpening))
            expand = &CScan::ExpandAttachment;
        else if (here.starts_with(kAttachFieldOpening))
            expand = &CScan::ExpandFieldAttachment;
        if (!expand) {
            Literal(s, 1);
            return s + 1;
        }
        // Every other tag's output depends on files or on a condition, not on the values alone.
        if (m_plan)
            m_plan->replayable = false;
        return (this->*expand)(s);
    }

    std::size_t ExpandConditional(std::size_t s)
    {
        std::size_t p = SkipBlanks(s + kIfOpening.size());
        const std::string_view name = ReadRun(p, IsTemplateNameChar);
        const std::string* value = Lookup(name);
        if (value == nullptr)
            return CopyThrough(s, p);

        p = SkipBlanks(p);
        const std::string_view op = ReadRun(p, IsTemplateOperatorChar);
        p = SkipBlanks(p);
        ++p; // the constant's opening quote, whatever it is
        const std::string_view constant = UpToQuote(p);
        ++p;
        const bool holds = ConditionHolds(*value, op, constant);

        p = SkipBlanks(p);
        const std::string_view kind = ReadRun(p, IsTemplateLetter);
        p = SkipBlanks(p);
        ++p; // the argument's opening quote
        const std::string_view argument = UpToQuote(p);
        // p now stands on the argument's closing quote, or past the end.

        if (kind == "FILE") {
            // The file is opened before the end mark or the condition matter.
            if (!m_files.ReadFile(TrimmedPath(argument), m_fileBytes))
                return CopyThrough(s, p);
            p = SkipBlanks(p + 1);
            if (!EndMarkAt(p))
                return CopyThrough(s, p);
            if (holds)
                AppendUpToNul(m_fileBytes);
            return p + 2;
        }
        if (kind == "TEXT") {
            p = SkipBlanks(p + 1);
            if (!EndMarkAt(p))
                return CopyThrough(s, p);
            if (holds)
                m_output.append(argument);
            return p + 2;
        }
        if (kind == "FIELD") {
            p = SkipBlanks(p + 1);
            if (!EndMarkAt(p))
                return CopyThrough(s, p);
            const std::string* inserted = Lookup(argument);
            if (inserted == nullptr)
                return CopyThrough(s, p + 1);
            if (holds)
                AppendValue(*inserted);
            return p + 2;
        }
        return CopyThrough(s, p);
    }

    std::size_t ExpandFile(std::size_t s)
    {
        const std::size_t r = s + kFileOpening.size() + 1; // one separator skipped unseen
        const std::size_t q = FindEndMark(r);
        if (q == kEnd)
            return CopyRest(s);
        if (!m_files.ReadFile(TrimmedPath(m_text.substr(r, q - r)), m_fileBytes))
            return CopyThrough(s, q + 1);
        AppendUpToNul(m_fileBytes);
        return q + 2;
    }

    std::size_t ExpandField(std::size_t s)
    {
        const std::size_t r = s + kFieldOpening.size();
        const std::size_t q = FindEndMark(r);
        if (q == kEnd)
            return CopyRest(s);
        const std::string* value = Lookup(m_text.substr(r, q - r));
        if (value == nullptr)
            return CopyThrough(s, q + 1);
        AppendValue(*value);
        return q + 2;
    }

    std::size_t ExpandAttachment(std::size_t s)
    {
        const std::size_t r = s + kAttachOpening.size();
        const std::size_t q = r < m_text.size() ? m_text.find('"', r) : kEnd;
        if (q == kEnd)
            return CopyRest(s);
        const std::string path(m_text.substr(r, q - r));
        std::size_t p = q + 2; // the character after the closing quote is skipped unseen

        // The file is only tested here; the composer reads it when the mail is built.
        if (!m_files.CanOpen(path))
            return CopyThrough(s, p);
        if (FindEndMark(p) == kEnd)
            return CopyRest(s);

        std::string_view description;
        p = SkipBlanks(p);
        if (!EndMarkAt(p)) {
            if (!EqualsIgnoringCase(ReadRun(p, IsTemplateNameChar), "DESCRIPTION"))
                return CopyRest(s);
            p = SkipBlanks(p);
            if (At(p) != '"')
                return CopyRest(s);
            ++p;
            description = UpToQuote(p);
            if (p >= m_text.size())
                return CopyRest(s);
            p = SkipBlanks(p + 1);
            if (!EndMarkAt(p))
                return CopyRest(s);
        }
        m_attachments.Add(std::string(description), path);
        return p + 2;
    }

    // Unlike the quoted form, a malformed tag or an undefined field keeps the whole tag in the
    // text (through its end mark) and scanning goes on, so the preview shows what is wrong; a
    // tag without an end mark keeps the rest of the text.
    std::size_t ExpandFieldAttachment(std::size_t s)
    {
        std::size_t p = s + kAttachFieldOpening.size();
        const std::size_t end = FindEndMark(p);
        if (end == kEnd)
            return CopyRest(s);
        const std::size_t wholeTag = end + 1;
        if (!IsTemplateBlank(static_cast<unsigned char>(m_text[p])))  // p <= end: inside the text
            return CopyThrough(s, wholeTag);
        p = SkipBlanks(p);

        // The name: a quoted one may hold blanks and any character but the quote.
        std::string_view name;
        if (At(p) == '"') {
            ++p;
            name = UpToQuote(p);
            if (At(p) != '"')
                return CopyThrough(s, wholeTag);
            ++p;
        } else {
            name = ReadRun(p, IsTemplateNameChar);
        }
        if (name.empty())
            return CopyThrough(s, wholeTag);

        std::string_view description;
        p = SkipBlanks(p);
        if (!EndMarkAt(p)) {
            if (!EqualsIgnoringCase(ReadRun(p, IsTemplateNameChar), "DESCRIPTION"))
                return CopyThrough(s, wholeTag);
            p = SkipBlanks(p);
            if (At(p) != '"')
                return CopyThrough(s, wholeTag);
            ++p;
            description = UpToQuote(p);
            if (At(p) != '"')
                return CopyThrough(s, wholeTag);
            p = SkipBlanks(p + 1);
            if (!EndMarkAt(p))
                return CopyThrough(s, wholeTag);
        }
        const std::string* value = Lookup(name);
        if (value == nullptr)
            return CopyThrough(s, p + 1);

        // Blanks around each path are cut: a field of "a.pdf; b.pdf" names two files.
        const std::string_view paths(*value);
        std::size_t start = 0;
        while (start <= paths.size()) {
            std::size_t stop = paths.find(kPathSeparator, start);
            if (stop == std::string_view::npos)
                stop = paths.size();
            std::size_t first = start;
            std::size_t last = stop;
            while (first < last && IsTemplateBlank(static_cast<unsigned char>(paths[first])))
                ++first;
            while (last > first && IsTemplateBlank(static_cast<unsigned char>(paths[last - 1])))
                --last;
            if (last > first) {
                std::string path(paths.substr(first, last - first));
                if (m_files.CanOpen(path))
                    m_attachments.Add(std::string(description), std::move(path));
                else
                    m_attachments.AddMissing(std::move(path));
            }
            start = stop + 1;
        }
        return p + 2;
    }

    // Appends the text from the tag start `s` through `k` (clamped to the end) and resumes
    // after `k`.
    std::size_t CopyThrough(std::size_t s, std::size_t k)
    {
        const std::size_t last = std::min(k, m_text.size() - 1);
        Literal(s, last - s + 1);
        return k + 1;
    }

    std::size_t CopyRest(std::size_t s)
    {
        Literal(s, m_text.size() - s);
        return kEnd;
    }

    // A stretch of the text goes to the output as it stands.
    void Literal(std::size_t from, std::size_t length)
    {
        m_output.append(m_text.data() + from, length);
        if (!m_plan || length == 0)
            return;
        std::vector<ScanPlan::Step>& steps = m_plan->steps;
        if (!steps.empty() && !steps.back().value && steps.back().from + steps.back().length == from)
            steps.back().length += length;
        else
            steps.push_back({from, length, nullptr});
    }

    // The byte at `p`, or -1 past the end.
    int At(std::size_t p) const
    {
        return p < m_text.size() ? static_cast<unsigned char>(m_text[p]) : -1;
    }

    bool EndMarkAt(std::size_t p) const
    {
        return p + 1 < m_text.size() && m_text[p] == '%' && m_text[p + 1] == '>';
    }

    std::size_t FindEndMark(std::size_t from) const
    {
        return from < m_text.size() ? m_text.find("%>", from) : kEnd;
    }

    std::size_t SkipBlanks(std::size_t p) const
    {
        while (p < m_text.size() && IsTemplateBlank(static_cast<unsigned char>(m_text[p])))
            ++p;
        return p;
    }

    // Reads the run of characters of one class at `p` and leaves `p` after it.
    std::string_view ReadRun(std::size_t& p, bool (*inClass)(unsigned char)) const
    {
        const std::size_t start = p;
        while (p < m_text.size() && inClass(static_cast<unsigned char>(m_text[p])))
            ++p;
        return start < m_text.size() ? m_text.substr(start, p - start) : std::string_view();
    }

    // Reads up to the next double quote and leaves `p` on it (or at the end).
    std::string_view UpToQuote(std::size_t& p) const
    {
        if (p >= m_text.size())
            return {};
        const std::size_t start = p;
        const std::size_t quote = m_text.find('"', p);
        p = quote == kEnd ? m_text.size() : quote;
        return m_text.substr(start, p - start);
    }

    const std::string* Lookup(std::string_view name)
    {
        if (m_fields == nullptr)
            return nullptr;
        const auto it = m_fields->find(name);
        return it == m_fields->end() ? nullptr : &it->second;
    }

    // An inserted file is a text file like a message file: UTF-8 or ISO-8859-1, read into the
    // UTF-8 the rest of the mail is in.
    void AppendValue(const std::string& value)
    {
        if (m_plan)
            m_plan->steps.push_back({0, 0, &value});
        if (m_escape)
            m_escape(value, m_output);
        else
            m_output.append(value);
    }

    void AppendUpToNul(const std::string& bytes)
    {
        const std::string_view text(bytes.data(), std::min(bytes.find('\0'), bytes.size()));
        if (IsAscii(text))
            m_output.append(text);
        else
            m_output.append(TextFileToUtf8(text));
    }

    std::string_view m_text;
    const FieldMap* m_fields;
    CTemplateFileSource& m_files;
    CAttachmentList& m_attachments;
    std::string& m_output;
    ValueEscaper m_escape;
    ScanPlan* m_plan;
    std::string m_fileBytes; // reused buffer for file contents
};

} // namespace

void ScanTags(std::string_view text, const FieldMap* fields, CTemplateFileSource& files,
              CAttachmentList& attachments, std::string& output, ValueEscaper escape, ScanPlan* plan)
{
    CScan(text, fields, files, attachments, output, escape, plan).Run();
}

void ReplayScan(const ScanPlan& plan, std::string_view text, std::string& output, ValueEscaper escape)
{
    for (const ScanPlan::Step& step : plan.steps) {
        if (!step.value)
            output.append(text.data() + step.from, step.length);
        else if (escape)
            escape(*step.value, output);
        else
            output.append(*step.value);
    }
}
