/*
 * Sorts a copy of the shared name table into a combo and preselects an entry by the table's own
 * first name. The table keeps its list order, which is needed to know that first name.
 */
#include "editor/fieldcombo.h"

#include <QComboBox>
#include <algorithm>
#include <string>
#include <vector>

#include "common/latin1.h"
#include "editor/fieldnametable.h"
#include "editor/messagesearch.h"

void FillFieldCombo(QComboBox* combo)
{
    combo->clear();
    const std::vector<std::string>& table = FieldNameTable::Names();
    std::vector<std::string> sorted = table;
    // Stable, so names differing only in case keep their list order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return LessIgnoringCase(a, b); });
    for (const std::string& name : sorted)
        combo->addItem(FromBytes(name));
    if (table.empty()) {
        combo->setCurrentIndex(-1);
        return;
    }

    const std::string& first = table.front();
    int selected = -1;
    // For the table Name, City, NAME the sorted order is City, Name, NAME, and index 1 is
    // selected.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i].size() >= first.size() && TextEquals(std::string_view(sorted[i]).substr(0, first.size()), first, false)) {
            selected = static_cast<int>(i);
            break;
        }
    }
    combo->setCurrentIndex(selected);
}
