#pragma once

// Command ids of the menus, accelerators and toolbar. They name the QActions that
// CMainFrame::Action() hands out, so later features can connect to a command by its id.
namespace command {

inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrint = 57607;
inline constexpr int kSendOptions = 20000;
inline constexpr int kSend = 20001;
inline constexpr int kAbortSend = 20003;
inline constexpr int kCheckMailing = 20010;
inline constexpr int kSendTest = 20011;
inline constexpr int kSendToFolder = 20012;
inline constexpr int kRecentFile1 = 57616;  // 57616..57619: the four recent documents
inline constexpr int kAppExit = 57665;

inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditSelectAll = 32775;
inline constexpr int kEditFind = 57636;
inline constexpr int kEditReplace = 57641;

inline constexpr int kClearRecords = 32778;
inline constexpr int kClearDataFields = 32779;
inline constexpr int kActivateAllRecords = 20004;
inline constexpr int kDeactivateAllRecords = 20005;
inline constexpr int kInvertAllRecords = 20006;
inline constexpr int kDeactivateDuplicateRecords = 20007;
inline constexpr int kSortRecords = 32786;
inline constexpr int kDiscardDeactivatedRecords = 32789;
inline constexpr int kDiscardBlankRecords = 32790;
inline constexpr int kAppendRecords = 32791;

inline constexpr int kImportMessage = 32771;
inline constexpr int kImportRecords = 32772;
inline constexpr int kExportMessage = 32773;
inline constexpr int kExportRecords = 32774;
inline constexpr int kImportCsv = 32800;
inline constexpr int kAppendCsv = 32801;
inline constexpr int kExportCsv = 32802;

inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
inline constexpr int kSelectMessageFont = 20002;

inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
inline constexpr int kWindowArrange = 57649;

inline constexpr int kHelpTopics = 57666;       // menu of a document window
inline constexpr int kHelpTopicsNoDoc = 57667;  // menu without document: always disabled
inline constexpr int kAppAbout = 57664;
inline constexpr int kContextHelp = 57669;  // Shift+F1 and the last toolbar button: always disabled
inline constexpr int kHelp = 57670;         // F1
inline constexpr int kNextPane = 57680;
inline constexpr int kPreviousPane = 57681;

}  // namespace command

// Menu resources: 128 while no document window is open, 129 while one is.
inline constexpr int kMenuNoDocument = 128;
inline constexpr int kMenuDocument = 129;

// Help contexts are 0x20000 plus the layout number of the active pane; the contents
// of the help file are asked for with kHelpContentsContext.
inline constexpr int kHelpContextBase = 0x20000;
inline constexpr int kHelpContentsContext = 0;
