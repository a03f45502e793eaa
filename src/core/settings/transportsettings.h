#pragma once

#include <cstddef>
#include <string>

// The SMTP server name and the sender address, stored apart from the other settings in a
// machine-wide INI-style file readable by all users:
//
//   [SOFTWARE\Orvel\Dispatcher]
//   SMTP server=mail.example.com
//   Sender=me@example.com
//
// The machine-wide file is $QUILLERY_TRANSPORT_FILE, else /etc/quillery/transport.ini. A user
// who may not write it keeps a copy of their own, $QUILLERY_TRANSPORT_USER_FILE, else
// "transport.ini" in the folder of the settings file (DefaultSettingsPath()). Load prefers the
// user's copy when it holds the key; Save writes the machine-wide file and, when that is not
// permitted, the user's copy instead.

inline constexpr const char* kTransportKeyPath = "SOFTWARE\\Orvel\\Dispatcher";
inline constexpr const char* kTransportServerValue = "SMTP server";
inline constexpr const char* kTransportSenderValue = "Sender";
// Longest value that can be loaded, in characters.
inline constexpr std::size_t kTransportValueMaxLength = 255;

inline constexpr int kTransportOk = 0;
inline constexpr int kTransportKeyNotWritable = 10;
inline constexpr int kTransportValueNotWritten = 11;
inline constexpr int kTransportLoadFailed = 12;

// Reads "SMTP server" into `server`, then "Sender" into `sender`.
// Returns kTransportOk, or kTransportLoadFailed when the file or key is missing, a value is
// missing or longer than kTransportValueMaxLength. A failed read leaves the string it was
// reading (and, when the server fails, the sender too) with its previous contents.
int LoadTransportSettings(std::string& server, std::string& sender);

// Writes both values (in one replacement of the file).
// Returns kTransportOk; kTransportKeyNotWritable when neither the machine-wide file nor the
// user's copy (nor their folders) can be created or opened for writing; kTransportValueNotWritten
// when a value cannot be written (it holds a line break, or writing the file failed).
int SaveTransportSettings(const std::string& server, const std::string& sender);

// The two file locations in effect (for diagnostics and tests).
std::string MachineTransportPath();
std::string UserTransportPath();
