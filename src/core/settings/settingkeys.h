#pragma once

// Every section and key of the settings file with its default, in one place, so that no key is
// spelled twice in the program. Read and write them with the helpers of settingsaccess.h.

struct IntSetting {
    const char* section;
    const char* key;
    int defaultValue;
};

struct StringSetting {
    const char* section;
    const char* key;
    const char* defaultValue;
};

namespace settings {

// Send Options (Send, Options dialog, Send Exception prompt).
inline constexpr IntSetting kRetryCount{"Send Options", "Retry Count", 3};
inline constexpr IntSetting kSleepTime{"Send Options", "Sleep Time", 10};
// 0 = Yes (continue), 1 = No (stop).
inline constexpr IntSetting kExceptionDialogDefault{"Send Options", "Exception Dialog Default", 0};
// Seconds. The Options dialog reads it with this default (10); the Send Exception prompt reads
// it with kExceptionDialogTimeoutPromptDefault (0) and raises values below 1 to 1.
inline constexpr IntSetting kExceptionDialogTimeout{"Send Options", "Exception Dialog Timeout", 10};
inline constexpr int kExceptionDialogTimeoutPromptDefault = 0;
// Seconds a single socket read or write may wait before the session gives up.
inline constexpr IntSetting kSocketTimeout{"Send Options", "Socket Timeout", 60};
// 0 = classic (ISO-8859-1, as older copies send), 1 = standard (UTF-8 MIME).
inline constexpr IntSetting kMailFormat{"Send Options", "Mail Format", 0};
// The pace of a run, for providers' quotas: milliseconds between mails, and a cap per hour
// (0 = no limit).
inline constexpr IntSetting kPauseBetweenMails{"Send Options", "Pause Between Mails", 0};
inline constexpr IntSetting kMailsPerHour{"Send Options", "Mails Per Hour", 0};
// Mails one SMTP session carries before QUIT; 1 = a fresh connection per mail.
inline constexpr IntSetting kMailsPerConnection{"Send Options", "Mails Per Connection", 1};
// SMTP sessions a run keeps to the server at once; 1 = one record after another.
inline constexpr IntSetting kConnections{"Send Options", "Connections", 1};
// 1: the desktop's Send asks once before a run (how many records, which server and sender).
inline constexpr IntSetting kConfirmSend{"Send Options", "Confirm Send", 1};

// Submission through a provider. Security: 0 none (the classic dialogue), 1 STARTTLS, 2 TLS.
// User: empty for no login. Authentication: 0 automatic, 1 PLAIN, 2 LOGIN, 3 XOAUTH2.
// Certificate Fingerprint: a pinned SHA-256 of the server's certificate, or empty. The password
// is never kept in the settings file. Read without writing back.
inline constexpr IntSetting kAccountSecurity{"Account", "Security", 0};
inline constexpr StringSetting kAccountUser{"Account", "User", ""};
inline constexpr IntSetting kAccountAuthentication{"Account", "Authentication", 0};
inline constexpr StringSetting kAccountCertificateFingerprint{"Account", "Certificate Fingerprint", ""};

// The run log: one line per record, appended. A relative name is relative to the document's
// folder; an empty one writes no log.
inline constexpr StringSetting kLogFileName{"Log File", "File Name", "Quillery.log"};

// Line width of the message body.
inline constexpr IntSetting kCharsPerLine{"Formatting", "CharsPerLine", 72};

// 0 or 1.
inline constexpr IntSetting kIsToolTipsActive{"Custom", "IsToolTipsActive", 1};

// Milliseconds to wait for the machine-wide mail lock; start-up writes 30000 every time.
inline constexpr IntSetting kMailMutexTimeout{"MailMutex", "Timeout", 30000};

inline constexpr StringSetting kFieldSeparator{"CSV", "FieldSeparator", ";"};

// The message pane's font; read without writing back.
inline constexpr IntSetting kFontHeight{"MessageFont", "lfHeight", 10};
inline constexpr IntSetting kFontWidth{"MessageFont", "lfWidth", 0};
inline constexpr IntSetting kFontEscapement{"MessageFont", "lfEscapement", 0};
inline constexpr IntSetting kFontOrientation{"MessageFont", "lfOrientation", 0};
inline constexpr IntSetting kFontWeight{"MessageFont", "lfWeight", 0};
inline constexpr IntSetting kFontItalic{"MessageFont", "lfItalic", 0};
inline constexpr IntSetting kFontUnderline{"MessageFont", "lfUnderline", 0};
inline constexpr IntSetting kFontStrikeOut{"MessageFont", "lfStrikeOut", 0};
inline constexpr IntSetting kFontCharSet{"MessageFont", "lfCharSet", 0};
inline constexpr IntSetting kFontOutPrecision{"MessageFont", "lfOutPrecision", 0};
inline constexpr IntSetting kFontClipPrecision{"MessageFont", "lfClipPrecision", 0};
inline constexpr IntSetting kFontQuality{"MessageFont", "lfQuality", 0};
inline constexpr IntSetting kFontPitchAndFamily{"MessageFont", "lfPitchAndFamily", 0};
inline constexpr StringSetting kFontFaceName{"MessageFont", "lfFaceName", "Courier"};

// Split list headers: one key per header, named after the header; the value holds the column
// positions as decimal numbers separated by ","; read without writing back.
inline constexpr const char* kSplitListSection = "SplitLB";
inline constexpr const char* kSplitListDefault = "";

// The most recently used documents: keys "File1" ... "File4".
inline constexpr const char* kRecentFileSection = "Recent File List";
inline constexpr const char* kRecentFileKeyPattern = "File%d";
inline constexpr int kRecentFileCount = 4;

inline constexpr IntSetting kPreviewPages{"Settings", "PreviewPages", 0};

}  // namespace settings
