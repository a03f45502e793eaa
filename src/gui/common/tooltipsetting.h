#pragma once

class QObject;

// Re-reads "Custom"/"IsToolTipsActive" (default 1), switches every tool tip of the
// program on or off accordingly and writes 0 or 1 back. Call after every modal dialog
// and message box. Safe to call from any thread.
void ApplyToolTipSetting();

// Whether tool tips are currently shown.
bool ToolTipsActive();

// Installs the application-wide filter that hides tool tips while they are switched off.
// Called once at start-up.
void InstallToolTipSwitch(QObject* application);
