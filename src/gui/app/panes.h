#pragma once

class CMessageView;
class CDestinationsView;
class CEditToolsView;
class CDatabaseView;

// The four panes of one document window, in creation order. Every pane gets this set
// so it can reach the other three.
struct CPaneSet {
    CMessageView* message = nullptr;
    CDestinationsView* destinations = nullptr;
    CEditToolsView* editTools = nullptr;
    CDatabaseView* database = nullptr;
};
