/*
 * Cuts a record line into values by scanning for the separator from left to right. BuildFieldMap
 * hands successive pieces to the field names, while SplitAtEmailField counts separators to reach
 * one field and returns its value with the text on both sides. Neither keeps state between calls.
 */
#include "records/fieldsplit.h"

bool BuildFieldMap(FieldMap& fieldMap, const std::vector<std::string>& fieldNames, std::string_view recordText,
                   std::string_view separator) {
    // Values of the previous record must not survive into this one, but the keys stay so that
    // the expander still sees every name.
    for (auto& entry : fieldMap) entry.second.clear();

    std::string_view rest = recordText;
    for (const std::string& name : fieldNames) {
        // With the separator ";" the text "a;b" fills two of three names; the third keeps the
        // state the clearing loop left.
        if (rest.empty()) break;
        std::string_view value;
        const std::size_t found = rest.find(separator);
        if (found == std::string_view::npos) {
            value = rest;
            rest = {};
        } else {
            value = rest.substr(0, found);
            // An empty separator is found at offset 0 and removes nothing, so the names, not the
            // text, must bound this loop.
            rest.remove_prefix(found + separator.size());
        }
        fieldMap[name].assign(value);
    }
    return true;
}

EmailSplit SplitAtEmailField(std::string_view recordText, std::string_view separator,
                             const std::vector<std::string>& fieldNames, std::string_view emailFieldName) {
    const EmailSplit whole{std::string(recordText), {}, {}};
    if (separator.empty() || emailFieldName.empty() || recordText.empty()) return whole;

    std::size_t fieldIndex = 0;
    while (fieldIndex < fieldNames.size() && fieldNames[fieldIndex] != emailFieldName) ++fieldIndex;
    if (fieldIndex == fieldNames.size()) return whole;

    std::size_t position = 0;
    // Skips one separator per preceding field. For "Ann;a@x;Rome" with the e-mail field second,
    // position becomes 4 and the pieces are "Ann;", "a@x" and ";Rome".
    for (std::size_t i = 0; i < fieldIndex; ++i) {
        const std::size_t found = recordText.find(separator, position);
        if (found == std::string_view::npos) return whole;
        position = found + separator.size();
    }

    EmailSplit split;
    split.before.assign(recordText.substr(0, position));
    const std::size_t end = recordText.find(separator, position);
    if (end == std::string_view::npos) {
        split.email.assign(recordText.substr(position));
    } else {
        split.email.assign(recordText.substr(position, end - position));
        split.after.assign(recordText.substr(end));
    }
    return split;
}
