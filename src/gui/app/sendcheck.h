#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include "check/preflight.h"

class CChildFrame;
class QWidget;

// The check before Send for the mailing of `child` (its record editor is committed first): with
// no finding, nothing is shown and the answer is an empty map; otherwise CCheckMailingDlg
// shows the findings over `parent`. Answers nothing when the user cancelled, the records to
// hold back for "Send the N ready records", an empty map for "Send all". With `tellWhenReady`
// (the Check Mailing command) a mailing without findings is reported in a message box and the
// answer is nothing: the user did not ask to send.
// `asked` (when given) tells whether the list was shown (the user has then made the choice a
// confirmation would ask for), `checkedCount` how many records were checked.
[[nodiscard]] std::optional<std::map<std::size_t, HeldBackRecord>> CheckBeforeSend(QWidget* parent, CChildFrame* child,
                                                                                 bool tellWhenReady = false,
                                                                                 bool* asked = nullptr,
                                                                                 std::size_t* checkedCount = nullptr);

// The question before a run when "Send Options"/"Confirm Send" is 1: "Send N mails through
// SERVER from SENDER?" (No is the default). True when the run may start (also when the setting
// is 0).
[[nodiscard]] bool ConfirmSend(QWidget* parent, std::size_t mailCount, const std::string& server,
                               const std::string& sender);

// The check of `child`'s mailing as the panes hold it now.
[[nodiscard]] MailingCheckResult CheckChildMailing(CChildFrame* child, MailingCheckInput* input = nullptr);
