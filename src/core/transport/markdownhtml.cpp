/*
 * Prepares and renders Markdown text. Rendering goes through cmark, which is looked up at run time
 * by the first call with a non-empty text; when its function cannot be found, the result is empty,
 * as for an empty text.
 */
#include "transport/markdownhtml.h"

#include <cstdlib>

#include <cmark.h>

#include "fileio/sharedlibrary.h"

void AppendMarkdownLiteral(std::string_view value, std::string& output)
{
    output.reserve(output.size() + value.size());
    for (const char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool punctuation = (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') ||
                                 (u >= '{' && u <= '~');
        if (punctuation)
            output += '\\';
        output += c;
    }
}

std::string MarkdownToHtml(std::string_view markdown)
{
    if (markdown.empty())
        return {};
    static CSharedLibrary library(QUILLERY_CMARK_SONAME);
    auto* const toHtml = library.Find<decltype(cmark_markdown_to_html)>("cmark_markdown_to_html");
    if (!toHtml)
        return {};
    char* html = toHtml(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT);
    if (!html)
        return {};
    std::string result(html);
    // cmark leaves its buffer to the caller, so it is released once copied.
    std::free(html);
    return result;
}
