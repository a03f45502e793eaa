#pragma once

class CChildFrame;

// Lets a document window take .csv, .tsv and .txt files dropped on it (DropCsvFile); other
// files go on to the main frame, which opens them as documents.
void AcceptCsvDrops(CChildFrame* frame);
