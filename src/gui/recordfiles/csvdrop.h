#pragma once

class CQuilleryDoc;
class QWidget;

// Lets the window of `doc` take .csv, .tsv and .txt files dropped on it (DropCsvFile); other
// files go on to the main frame, which opens them as documents.
void AcceptCsvDrops(QWidget* window, CQuilleryDoc* doc);
