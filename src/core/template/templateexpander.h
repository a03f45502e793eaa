#pragma once

#include <optional>
#include <string>

#include "records/fieldmap.h"
#include "template/attachmentlist.h"
#include "template/tagscanner.h"

class CTemplateFileSource;

// Turns one template (a subject or a message body) into the text for one record: resolves
// the tags against a field map, collects the attachments that attachment tags name, and
// breaks long lines to a width.
//
// Per record the callers do: SetTemplate(template, width, map), ClearResult(), Expand(),
// GetResult() and, for the body, GetAttachments(). Used by one thread at a time; the field
// map must stay alive and unchanged while Expand runs.
class CTemplateExpander {
public:
    // Files named by tags come from the real file system.
    CTemplateExpander();
    // Files named by tags come from `files`, which must outlive the expander (not owned).
    explicit CTemplateExpander(CTemplateFileSource& files);

    // How the caller changes the field map between expansions.
    enum class FieldKeys {
        MayChange,  // in any way
        // Only the values (as BuildFieldMap does): a template of field tags alone is then
        // scanned once and each further expansion replays that scan (ScanPlan).
        Fixed,
    };

    // Stores the template, the line width and a reference to `fields` (not owned, read only;
    // the caller may refill it between expansions, as `keys` says), and empties the result. A
    // width below 1 turns line formatting off.
    void SetTemplate(const std::string& templateText, int width, const FieldMap& fields,
                     FieldKeys keys = FieldKeys::MayChange);
    void SetTemplate(const std::string& templateText, int width, FieldMap&& fields,
                     FieldKeys keys = FieldKeys::MayChange) = delete;

    // Like SetTemplate, but keeps a reference to `templateText` instead of a copy, so a large
    // body is held once: it must stay alive and unchanged while the expander uses it.
    void UseTemplate(const std::string& templateText, int width, const FieldMap& fields,
                     FieldKeys keys = FieldKeys::MayChange);
    void UseTemplate(std::string&& templateText, int width, const FieldMap& fields,
                     FieldKeys keys = FieldKeys::MayChange) = delete;

    void ClearResult();

    // From now on field values are inserted through `escape` (see ScanTags); null, the default,
    // inserts them as they are.
    void SetValueEscaper(ValueEscaper escape) { m_escape = escape; }

    // Expands the template into the result and replaces the attachment list. Never fails:
    // what cannot be resolved stays in the text. Before any SetTemplate the template is empty
    // and the width is 80.
    void Expand();

    // Expand, with the result handed over in `result` (its old contents replaced) rather than kept:
    // GetResult is empty afterwards. The text is built in `result` itself and, where line
    // formatting changes it, once more in a buffer the expander keeps; so across records the
    // expander and the caller hold at most two buffers of the text's size, and usually one.
    void ExpandInto(std::string& result);

    // A copy of the result of the last Expand (empty after SetTemplate or ClearResult).
    [[nodiscard]] std::string GetResult() const;
    // The attachments collected by the last Expand, in tag order.
    [[nodiscard]] const CAttachmentList& GetAttachments() const;

private:
    CTemplateFileSource* m_pFiles;
    int m_nWidth = 80;
    std::string m_strTemplate;
    const std::string* m_pUsedTemplate = nullptr;  // UseTemplate's text, in place of m_strTemplate
    std::string m_strResult;
    std::string m_strScanned; // kept between expansions to reuse its capacity
    const FieldMap* m_pFields = nullptr;
    FieldKeys m_keys = FieldKeys::MayChange;
    std::optional<ScanPlan> m_plan;  // the first scan's, with FieldKeys::Fixed
    CAttachmentList m_attachments;
    ValueEscaper m_escape = nullptr;

    const std::string& Template() const { return m_pUsedTemplate ? *m_pUsedTemplate : m_strTemplate; }
    // ScanTags into `output`, or the replay of its plan.
    void Scan(std::string& output);
};
