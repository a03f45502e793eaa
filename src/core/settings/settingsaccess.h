#pragma once

#include <string>
#include <string_view>

#include "settings/settingkeys.h"

// Reading and writing the keys of settingkeys.h in the settings file at DefaultSettingsPath().
// Each call is one complete access of the file (see CSettingsStore); any thread may call them.
// A write that fails leaves the file unchanged; a caller that only wants the key to exist after
// a read may ignore the result of a write-back.

// The stored value, or the key's default (or `defaultValue` for the overloads that take one).
int ReadInt(const IntSetting& setting);
int ReadInt(const IntSetting& setting, int defaultValue);
std::string ReadString(const StringSetting& setting);
std::string ReadString(const StringSetting& setting, std::string_view defaultValue);

// Read, then write the value read back at once so the key exists from then on. Returns the value.
int ReadIntWriteBack(const IntSetting& setting);
int ReadIntWriteBack(const IntSetting& setting, int defaultValue);
std::string ReadStringWriteBack(const StringSetting& setting);

// WriteBack::Yes reads as the WriteBack calls above, No as the plain reads: for callers that
// decide at run time (a run that must leave every file as it found it writes nothing back).
enum class WriteBack : bool { No, Yes };
int ReadInt(const IntSetting& setting, WriteBack writeBack);
std::string ReadString(const StringSetting& setting, WriteBack writeBack);

// Return false when the file cannot be written (then it is unchanged).
[[nodiscard]] bool WriteInt(const IntSetting& setting, int value);
[[nodiscard]] bool WriteString(const StringSetting& setting, std::string_view value);

// For keys made at run time ("SplitLB" headers, "Recent File List" entries).
int ReadInt(std::string_view section, std::string_view key, int defaultValue);
std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue);
[[nodiscard]] bool WriteInt(std::string_view section, std::string_view key, int value);
[[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value);
