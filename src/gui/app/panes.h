#pragma once

class CMessageView;
class CDestinationsView;
class CEditToolsView;
class CDatabaseView;

// The four panes of one document window, in creation order: the window lays them out and
// walks them with F6. Panes never see this set; they talk to the document only.
struct CPaneSet {
    CMessageView* message = nullptr;
    CDestinationsView* destinations = nullptr;
    CEditToolsView* editTools = nullptr;
    CDatabaseView* database = nullptr;
};
