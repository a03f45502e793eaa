/*
 * Writes and reads the optional run of named values behind the document's classic items. Storing
 * gathers the set values in a list first, because their count precedes them in the bytes. Reading
 * sorts each pair by name into its member and keeps names it does not match in the unknown list,
 * which the next store writes after the known ones.
 */
#include "document/extensionblock.h"

#include <cstdint>
#include <string_view>

#include "fileio/archivereader.h"
#include "fileio/archivewriter.h"

namespace {

constexpr std::string_view kCc = "Cc";
constexpr std::string_view kBcc = "Bcc";
constexpr std::string_view kReplyTo = "Reply-To";
constexpr std::string_view kSendHtml = "Send-As-HTML";

// The smallest named value: two empty strings.
constexpr std::size_t kMinimumValueBytes = 2;

}  // namespace

void StoreExtensionBlock(const CMailingExtras& extras, CArchiveWriter& writer) {
    if (extras.IsEmpty()) return;
    // The views point into extras and the constants above, so no value is copied; they hold
    // because extras outlives this call.
    std::vector<std::pair<std::string_view, std::string_view>> values;
    if (!extras.cc.empty()) values.emplace_back(kCc, extras.cc);
    if (!extras.bcc.empty()) values.emplace_back(kBcc, extras.bcc);
    if (!extras.replyTo.empty()) values.emplace_back(kReplyTo, extras.replyTo);
    if (extras.sendHtml) values.emplace_back(kSendHtml, "1");
    for (const auto& [name, value] : extras.unknown) values.emplace_back(name, value);

    writer.WriteString(kExtensionBlockTag);
    writer.WriteInt32(kExtensionBlockVersion);
    writer.WriteInt32(static_cast<std::int32_t>(values.size()));
    for (const auto& [name, value] : values) {
        writer.WriteString(name);
        writer.WriteString(value);
    }
}

ExtensionBlockResult ReadExtensionBlock(CArchiveReader& reader, CMailingExtras& extras) {
    extras = CMailingExtras();
    if (reader.Remaining() == 0) return ExtensionBlockResult::Absent;
    // Whatever else follows the classic items is left alone, as the classic reader leaves it.
    std::string tag;
    // The tag is tried on a copy: a failed ReadString may leave its reader anywhere, and the
    // caller's must not move when there is no block.
    CArchiveReader probe = reader;
    if (!probe.ReadString(tag) || tag != kExtensionBlockTag) return ExtensionBlockResult::Absent;
    reader = probe;

    std::int32_t version = 0;
    std::int32_t count = 0;
    // A value takes at least two bytes, so 11 bytes left admit a count of 5 at most.
    if (!reader.ReadInt32(version) || version < 1 || !reader.ReadInt32(count) || count < 0 ||
        static_cast<std::size_t>(count) > reader.Remaining() / kMinimumValueBytes)
        return ExtensionBlockResult::Malformed;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name;
        std::string value;
        if (!reader.ReadString(name) || !reader.ReadString(value)) return ExtensionBlockResult::Malformed;
        // A known name that comes twice keeps its last value, while repeated unknown names are all
        // kept.
        if (name == kCc)
            extras.cc = std::move(value);
        else if (name == kBcc)
            extras.bcc = std::move(value);
        else if (name == kReplyTo)
            extras.replyTo = std::move(value);
        else if (name == kSendHtml)
            extras.sendHtml = value == "1";
        else
            extras.unknown.emplace_back(std::move(name), std::move(value));
    }
    return ExtensionBlockResult::Read;
}
