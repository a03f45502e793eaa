#include "settings/settingsaccess.h"

#include "settings/settingsstore.h"

int ReadInt(const IntSetting& setting) { return ReadInt(setting, setting.defaultValue); }

int ReadInt(const IntSetting& setting, int defaultValue) {
    return ReadInt(setting.section, setting.key, defaultValue);
}

std::string ReadString(const StringSetting& setting) { return ReadString(setting, setting.defaultValue); }

std::string ReadString(const StringSetting& setting, std::string_view defaultValue) {
    return ReadString(setting.section, setting.key, defaultValue);
}

// A write-back that fails only means the key is not created yet; the value read stands.
int ReadIntWriteBack(const IntSetting& setting) { return ReadIntWriteBack(setting, setting.defaultValue); }

int ReadIntWriteBack(const IntSetting& setting, int defaultValue) {
    // The number as parsed is what gets written, so a stored "12abc" is read as 12 and becomes
    // "12".
    const int value = ReadInt(setting, defaultValue);
    (void)WriteInt(setting, value);
    return value;
}

std::string ReadStringWriteBack(const StringSetting& setting) {
    std::string value = ReadString(setting);
    (void)WriteString(setting, value);
    return value;
}

int ReadInt(const IntSetting& setting, WriteBack writeBack) {
    return writeBack == WriteBack::Yes ? ReadIntWriteBack(setting) : ReadInt(setting);
}

std::string ReadString(const StringSetting& setting, WriteBack writeBack) {
    return writeBack == WriteBack::Yes ? ReadStringWriteBack(setting) : ReadString(setting);
}

bool WriteInt(const IntSetting& setting, int value) { return WriteInt(setting.section, setting.key, value); }

bool WriteString(const StringSetting& setting, std::string_view value) {
    return WriteString(setting.section, setting.key, value);
}

int ReadInt(std::string_view section, std::string_view key, int defaultValue) {
    // Text without a leading number also gives the default; a number beyond the int range is
    // clamped to INT_MIN or INT_MAX.
    return CSettingsStore::Default().GetInt(section, key, defaultValue);
}

std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) {
    // A key stored with an empty value returns the empty string, not the default.
    return CSettingsStore::Default().GetString(section, key, defaultValue);
}

bool WriteInt(std::string_view section, std::string_view key, int value) {
    return CSettingsStore::Default().WriteInt(section, key, value);
}

bool WriteString(std::string_view section, std::string_view key, std::string_view value) {
    return CSettingsStore::Default().WriteString(section, key, value);
}
