// The MIME writer module (see mimewriter.h): GMime lays out a mail the standard composer has
// decided. Nothing here reads files or decides a value.
#include "transport/mimewriter.h"

#include <memory>
#include <mutex>

#include <gmime/gmime.h>

namespace {

// A GPtr owns one reference to a GObject and gives it back at the end of its scope. An object
// added to a container lives on, because the container holds a reference of its own.
template <typename T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

// GMime must be initialised before its other calls; the once flag keeps this to a single run, even
// with several threads writing mails.
void InitializeMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

GMimeContentEncoding GMimeEncoding(MimeEncoding encoding)
{
    switch (encoding) {
    case MimeEncoding::SevenBit:
        return GMIME_CONTENT_ENCODING_7BIT;
    case MimeEncoding::EightBit:
        return GMIME_CONTENT_ENCODING_8BIT;
    case MimeEncoding::QuotedPrintable:
        return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
    case MimeEncoding::Base64:
        // Leaves the switch for the return below, so a value outside the enum also gets Base64,
        // which can carry any bytes.
        break;
    }
    return GMIME_CONTENT_ENCODING_BASE64;
}

void SetContent(GMimePart* part, const std::string& bytes, MimeEncoding encoding)
{
    // The memory stream copies the bytes, so the caller may change or drop its string afterwards.
    // DEFAULT marks them as not yet encoded; the encoding set on the part is applied when the mail
    // is written out.
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    g_mime_part_set_content_encoding(part, GMimeEncoding(encoding));
}

void AddMailboxes(InternetAddressList* list, const std::vector<MimeMailbox>& boxes)
{
    for (const MimeMailbox& box : boxes) {
        // A null name gives a bare address without a display name.
        GPtr<InternetAddress> mailbox(
            internet_address_mailbox_new(box.name.empty() ? nullptr : box.name.c_str(), box.address.c_str()));
        internet_address_set_charset(mailbox.get(), "utf-8");
        internet_address_list_add(list, mailbox.get());
    }
}

GPtr<GMimeTextPart> TextPart(const char* subtype, const MimeText& text)
{
    GPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype(subtype));
    // Only labels the text: the bytes must already be in this charset, as nothing here converts
    // them.
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", text.charset.c_str());
    SetContent(GMIME_PART(part.get()), text.text, text.encoding);
    return part;
}

GPtr<GMimePart> AttachmentPart(const MimeAttachment& attachment)
{
    // "image/png" splits into "image" and "png". Without a slash the whole string is the type and
    // the subtype stays empty.
    const std::size_t slash = attachment.type.find('/');
    const std::string type = attachment.type.substr(0, slash);
    const std::string subtype = slash == std::string::npos ? std::string() : attachment.type.substr(slash + 1);
    GPtr<GMimePart> part(g_mime_part_new_with_type(type.c_str(), subtype.c_str()));
    GMimeObject* object = GMIME_OBJECT(part.get());
    if (!attachment.charset.empty())
        g_mime_object_set_content_type_parameter(object, "charset", attachment.charset.c_str());
    g_mime_object_set_disposition(object, GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(part.get(), attachment.fileName.c_str());
    if (!attachment.description.empty())
        g_mime_object_set_header(object, "Content-Description", attachment.description.c_str(), "utf-8");
    SetContent(part.get(), attachment.bytes, MimeEncoding::Base64);
    return part;
}

}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name. Headers are set first, then the body part is built, wrapped with any attachments, and the
// finished tree is written to a string.
extern "C" __attribute__((visibility("default"))) void QuilleryWriteMime(const MimeMail* mail, std::string* out)
{
    InitializeMime();
    // TRUE has GMime keep the standard headers in a customary order, whatever order they are set
    // in below.
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeObject* messageObject = GMIME_OBJECT(message.get());

    GDateTime* date = g_date_time_new_from_unix_local(static_cast<gint64>(mail->date));
    g_mime_message_set_date(message.get(), date);
    g_date_time_unref(date);

    // The message owns the address lists it returns, so they are filled in place and not released
    // here.
    AddMailboxes(g_mime_message_get_from(message.get()), {mail->from});
    if (!mail->subject.empty())
        g_mime_message_set_subject(message.get(), mail->subject.c_str(), "utf-8");
    AddMailboxes(g_mime_message_get_to(message.get()), mail->to);
    AddMailboxes(g_mime_message_get_cc(message.get()), mail->cc);
    AddMailboxes(g_mime_message_get_reply_to(message.get()), mail->replyTo);
    g_mime_message_set_message_id(message.get(), mail->messageId.c_str());
    g_mime_object_set_header(messageObject, "X-Mailer", mail->mailer.c_str(), nullptr);
    g_mime_object_set_header(messageObject, "MIME-Version", "1.0", nullptr);

    const GPtr<GMimeTextPart> textPart = TextPart("plain", mail->plain);
    // Takes a second reference, since textPart and bodyPart each release one. From here bodyPart
    // stands for the whole body, whether a single text or an alternative.
    GPtr<GMimeObject> bodyPart(GMIME_OBJECT(g_object_ref(textPart.get())));
    if (mail->hasHtml) {
        const GPtr<GMimeTextPart> htmlPart = TextPart("html", mail->html);
        GPtr<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
        g_mime_multipart_set_boundary(alternative.get(), mail->alternativeBoundary.c_str());
        // Plain goes before HTML: in multipart/alternative the later part is the preferred one, so
        // swapping them would make mail readers favour the plain text.
        g_mime_multipart_add(alternative.get(), GMIME_OBJECT(textPart.get()));
        g_mime_multipart_add(alternative.get(), GMIME_OBJECT(htmlPart.get()));
        bodyPart.reset(GMIME_OBJECT(g_object_ref(alternative.get())));
    }

    std::vector<GPtr<GMimePart>> parts;
    // One object is reused for all files; AttachmentPart copies what it needs before the next read
    // overwrites it.
    MimeAttachment attachment;
    for (std::size_t index = 0; index < mail->attachmentCount; ++index) {
        if (mail->readAttachment(index, attachment))
            parts.push_back(AttachmentPart(attachment));
    }

    // Tests the parts that were read, not attachmentCount: if two attachments are announced and
    // both reads return false, the mail is just its body, without a multipart/mixed around it.
    if (parts.empty()) {
        g_mime_message_set_mime_part(message.get(), bodyPart.get());
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_set_boundary(mixed.get(), mail->mixedBoundary.c_str());
        g_mime_multipart_add(mixed.get(), bodyPart.get());
        for (const GPtr<GMimePart>& part : parts)
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }

    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    // RFC 2231 governs how parameters such as a file name with non-ASCII characters are written.
    g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2231);
    char* written = g_mime_object_to_string(messageObject, options);
    g_mime_format_options_free(options);
    *out = written ? written : "";
    // The string belongs to the caller and comes from GLib's allocator, hence g_free, which also
    // accepts null.
    g_free(written);
}
