#pragma once

class CMainFrame;

// Connects the Records, Import Records, Append Records and Export Records commands of
// `mainFrame` to the document window active when they are chosen, and enables them.
void ConnectRecordCommands(CMainFrame* mainFrame);
