#pragma once

#include <QPoint>
#include <initializer_list>
#include <string>
#include <vector>

#include "records/record.h"

class CEditableListView;
class CRecordListBox;
class QImage;
class QWidget;

// Records from texts: active, not sent.
std::vector<CRecord> Records(std::initializer_list<const char*> texts);
// The texts of the list's records, in order.
std::vector<std::string> Texts(const CRecordListBox& list);

// The viewport point inside `row` at x (negative x counts from the right edge).
QPoint RowPoint(const CEditableListView& list, int row, int x);
void ClickRow(CEditableListView& list, int row, int x);

// Qt Test data rows "key" and "modifiers" (ints): keys an in-place editor does not take, the
// bare modifiers among them.
void AddIgnoredKeyRows();

// Shows `widget` as an active window of the given size and waits until it is.
bool ShowActive(QWidget& widget, int width, int height);

// A rendering of `widget` as it is on screen.
QImage Render(QWidget& widget);
