#pragma once

// Character classes of the tag language. They follow the plain "C" locale on purpose, whatever
// locale the process runs in, so bytes 128 to 255 belong to no class.

// Space, TAB, LF, VT, FF or CR: tags may span lines.
inline bool IsTemplateBlank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsTemplateLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool IsTemplateDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Letter, digit or underscore.
inline bool IsTemplateNameChar(unsigned char c)
{
    return IsTemplateLetter(c) || IsTemplateDigit(c) || c == '_';
}

// Printable ASCII that is neither a letter, a digit nor the space; includes '"' and '_'.
inline bool IsTemplateOperatorChar(unsigned char c)
{
    return c > ' ' && c < 0x7F && !IsTemplateLetter(c) && !IsTemplateDigit(c);
}
