#pragma once

class QMenu;
class QStatusBar;

// Shows the status prompt of a disabled menu item while the pointer rests on it, as for an
// enabled one (Qt shows none: a disabled item never becomes the menu's current item), and takes
// it back when the pointer leaves the item or the menu closes.
void ShowPromptsOfDisabledItems(QMenu* menu, QStatusBar* statusBar);
