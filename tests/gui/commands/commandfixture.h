#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/panes.h"
#include "guitestsupport.h"
#include "records/record.h"

class CChildFrame;
class CMainFrame;
class CQuilleryDoc;

// One main frame with the document commands connected and one new document window, in a
// settings sandbox.
struct CommandFixture {
    std::unique_ptr<CSettingsSandbox> sandbox;
    std::unique_ptr<CMainFrame> frame;
    CChildFrame* child = nullptr;

    void SetUp();
    void TearDown();

    CQuilleryDoc* Doc() const;
    const CPaneSet& Panes() const;
    void Trigger(int commandId) const;

    // The document's values as the panes hold them.
    std::vector<CRecord> Records() const;
    std::vector<std::string> Texts() const;
    std::vector<std::string> Fields() const;
    std::string Separator() const;
    std::string EmailField() const;

    // Replaces the panes' values without marking the document modified.
    void SetRecords(std::vector<CRecord> records) const;
    void SetFields(const std::vector<std::string>& fields, const std::string& separator,
                   const std::string& emailField) const;

    // A file of `bytes` in the sandbox folder.
    QString WriteFile(const QString& name, const std::string& bytes) const;
};

// Picks `path` in the file dialog `modal` and accepts it; a dialog that refuses is closed and
// the test fails.
void PickFile(QWidget* modal, const QString& path);
// Drives the next file dialog with PickFile.
CModalWatcher ChooseFile(const QString& path);

// Answers the next window, the question "Do you want to replace N records?", with Yes (a test
// fails on any other window). `armNext` runs first, while the question is open, so watchers it
// creates see the windows the command shows after the answer. `*text` gets the question.
CModalWatcher ConfirmReplace(std::function<void()> armNext = {}, std::shared_ptr<QString> text = {});
